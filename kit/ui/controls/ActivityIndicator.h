#pragma once

// The spinning activity indicator: twelve spokes whose brightness steps round while it animates.
// Styles carry the platform's values (white large 0, white 1, grey 2). While animating it holds a
// repeating run-loop timer bound weakly to itself. Main thread only.

#include <memory>

#include "kit/ui/View.h"

namespace kit {

class Timer;

enum class ActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

class ActivityIndicator : public View {
  public:
    static std::shared_ptr<ActivityIndicator> create(ActivityIndicatorViewStyle style);
    ~ActivityIndicator() override;

    ActivityIndicatorViewStyle style() const { return style_; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_ != nullptr; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);
    int step() const { return step_; }

    void drawRect(GraphicsContext& context, Rect dirtyRect) override;

  protected:
    explicit ActivityIndicator(ActivityIndicatorViewStyle style);

  private:
    void advanceStep();

    ActivityIndicatorViewStyle style_;
    std::shared_ptr<Timer> timer_;
    bool hidesWhenStopped_ = true;
    int step_ = 0;
};

}  // namespace kit
