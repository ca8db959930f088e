#pragma once

// One row of a table view: a line of text in its font, a separator along the bottom, and a blue
// highlight while it is selected. Made by the table's data source, kept by the table while its
// row is visible and afterwards in the table's reuse pool under its reuse identifier.
// Main thread only.

#include <memory>
#include <string>

#include "kit/graphics/Font.h"
#include "kit/ui/View.h"

namespace kit {

class TableViewCell : public View {
  public:
    static std::shared_ptr<TableViewCell> create(Rect frame, std::string reuseIdentifier);

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const std::string& text() const { return text_; }
    void setText(std::string text);
    const Font& font() const { return font_; }
    void setFont(Font font);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    void drawRect(GraphicsContext& context, Rect dirtyRect) override;

  protected:
    TableViewCell(Rect frame, std::string reuseIdentifier);

  private:
    std::string reuseIdentifier_;
    std::string text_;
    Font font_;
    bool selected_ = false;
};

}  // namespace kit
