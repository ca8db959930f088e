#pragma once

// A row of dots, one per page, the current one bright. It hides itself for a single page when
// `hidesForSinglePage` is set (and with no pages at all). Main thread only.

#include <memory>

#include "kit/ui/View.h"

namespace kit {

class PageControl : public View {
  public:
    // Each dot takes a 16-point cell; the control is 36 points high.
    static constexpr double kDotPitch = 16;
    static constexpr double kDotDiameter = 6;
    static constexpr double kHeight = 36;

    static std::shared_ptr<PageControl> create(Rect frame);

    int numberOfPages() const { return numberOfPages_; }
    void setNumberOfPages(int pages);
    int currentPage() const { return currentPage_; }
    // Clamped to the pages there are.
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);
    static Size sizeForNumberOfPages(int pages);

    void drawRect(GraphicsContext& context, Rect dirtyRect) override;

  protected:
    explicit PageControl(Rect frame);

  private:
    void updateHidden();

    int numberOfPages_ = 0;
    int currentPage_ = 0;
    bool hidesForSinglePage_ = false;
};

}  // namespace kit
