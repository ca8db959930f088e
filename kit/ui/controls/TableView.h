#pragma once

// A scrolling list of plain rows of equal height. The data source says how many sections and rows
// there are and makes the cell of each visible row (reusing cells through
// `dequeueReusableCellWithIdentifier`); the delegate hears which row was tapped. A touch that
// ends on the row it began on, without having dragged, selects the row; a drag scrolls the rows
// within the content, as does the wheel. To a screen reader it is a list of its visible rows.
// Data source and delegate are not owned; the table owns its visible cells
// and its reuse pool. Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/View.h"

namespace kit {

class TableView;
class TableViewCell;

struct IndexPath {
    int section = 0;
    int row = 0;
    bool operator==(const IndexPath&) const = default;
};

class TableViewDataSource {
  public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView&, int section) = 0;
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&,
                                                                          IndexPath indexPath) = 0;
};

class TableViewDelegate {
  public:
    virtual ~TableViewDelegate() = default;
    virtual void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath) {}
};

class TableView : public View {
  public:
    static constexpr double kRowHeight = 44;
    // A touch that moves farther than this is a drag, not a tap.
    static constexpr double kDragThreshold = 8;

    static std::shared_ptr<TableView> create(Rect frame);

    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<TableViewDataSource>& source) { dataSource_ = source; }
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TableViewDelegate>& delegate) { delegate_ = delegate; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }

    // Asks the data source again and shows the rows from the top.
    void reloadData();
    int numberOfRows() const { return int(rows_.size()); }
    // A pooled cell with this identifier (it leaves the pool), or nullptr.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // The cell of a visible row, or nullptr.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath indexPath) const;
    // The row under a point in bounds coordinates, if any.
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    Rect rectForRowAtIndexPath(IndexPath indexPath) const;
    // Selects the row as a tap on it does: tells the delegate.
    void tapRowAtIndexPath(IndexPath indexPath);

    double contentHeight() const { return double(rows_.size()) * kRowHeight; }
    double contentOffset() const { return bounds().y(); }
    // Scrolls to `offset`, kept within the content.
    void setContentOffset(double offset);

    void layoutSubviews() override;
    AccessibilityContent accessibilityContent() override;
    bool scrollWheel(Point delta) override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;

  protected:
    explicit TableView(Rect frame);

  private:
    void layoutVisibleRows();
    void recycle(int flatRow);
    void highlight(std::optional<int> flatRow);

    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    bool scrollEnabled_ = true;
    std::vector<IndexPath> rows_;
    std::map<int, std::shared_ptr<TableViewCell>> visibleCells_;
    std::multimap<std::string, std::shared_ptr<TableViewCell>> reusePool_;
    std::optional<int> touchedRow_;
    Point touchStart_;
    double offsetAtTouchStart_ = 0;
    bool dragging_ = false;
};

}  // namespace kit
