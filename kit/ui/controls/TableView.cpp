/*
 * Shows rows of a fixed 44-point height, scrolled by moving the bounds origin. reloadData flattens
 * every section's rows into rows_, so a flat index times kRowHeight is a row's top edge.
 * layoutVisibleRows keeps cells only for the flat rows that meet the bounds, asks the data source
 * for the missing ones and sends the rest to the reuse pool. Touches press a row on begin, drop
 * the press once they move past the drag threshold, and report the row on end.
 */
#include "kit/ui/controls/TableView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kit/ui/controls/TableViewCell.h"

namespace kit {

namespace {

// Cells kept for reuse; identifiers may be as many as the rows ever shown.
constexpr size_t kMaximumPooledCells = 32;

}  // namespace

TableView::TableView(Rect frame) : View(frame) {
    setBackgroundColor(Color::white());
    setClipsToBounds(true);
}

std::shared_ptr<TableView> TableView::create(Rect frame) {
    return std::shared_ptr<TableView>(new TableView(frame));
}

void TableView::reloadData() {
    auto protect = shared_from_this();
    // Recycling every visible cell first puts it in the pool, so the data source can dequeue it
    // again for the new rows.
    while (!visibleCells_.empty()) {
        recycle(visibleCells_.begin()->first);
    }
    rows_.clear();
    touchedRow_.reset();
    if (auto source = dataSource_.lock()) {
        // Negative counts from the data source count as zero.
        int sections = std::max(0, source->numberOfSectionsInTableView(*this));
        for (int section = 0; section < sections; ++section) {
            int count = std::max(0, source->tableViewNumberOfRowsInSection(*this, section));
            for (int row = 0; row < count; ++row) {
                rows_.push_back({section, row});
            }
        }
    }
    Rect b = bounds();
    // Sets the vertical origin, which is the content offset, back to 0 so the rows show from the
    // top.
    setBounds(Rect::make(b.x(), 0, b.width(), b.height()));
    layoutVisibleRows();
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(
    const std::string& identifier) {
    // The first pooled cell with this key is taken and erased, so it cannot be handed out twice.
    auto found = reusePool_.find(identifier);
    if (found == reusePool_.end()) {
        return nullptr;
    }
    auto cell = found->second;
    reusePool_.erase(found);
    return cell;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath indexPath) const {
    auto row = std::find(rows_.begin(), rows_.end(), indexPath);
    if (row == rows_.end()) {
        return nullptr;
    }
    auto visible = visibleCells_.find(int(row - rows_.begin()));
    return visible == visibleCells_.end() ? nullptr : visible->second;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const {
    // Points above the content have no row. For y = 100 the flat row is 2, since 100 / 44 rounds
    // down.
    if (point.y < 0) {
        return std::nullopt;
    }
    size_t flat = size_t(point.y / kRowHeight);
    return flat < rows_.size() ? std::optional(rows_[flat]) : std::nullopt;
}

Rect TableView::rectForRowAtIndexPath(IndexPath indexPath) const {
    auto row = std::find(rows_.begin(), rows_.end(), indexPath);
    if (row == rows_.end()) {
        return {};
    }
    return Rect::make(0, double(row - rows_.begin()) * kRowHeight, bounds().width(), kRowHeight);
}

void TableView::setContentOffset(double offset) {
    // The largest offset puts the last row at the bottom edge. For example, 10 rows (440 points)
    // in a 300-high view allow offsets from 0 to 140, while content shorter than the view allows
    // only 0.
    double maximum = std::max(0.0, contentHeight() - bounds().height());
    Rect b = bounds();
    setBounds(Rect::make(b.x(), std::clamp(offset, 0.0, maximum), b.width(), b.height()));
    layoutVisibleRows();
}

void TableView::layoutSubviews() {
    layoutVisibleRows();
}

void TableView::layoutVisibleRows() {
    Rect b = bounds();
    // The visible flat rows form the half-open range [first, last). Bounds from y 100 to 400 give
    // first 2 and last 10 (the ceiling of 9.09), and last is capped at the row count.
    int first = std::max(0, int(std::floor(b.minY() / kRowHeight)));
    int last = std::min(int(rows_.size()), int(std::ceil(b.maxY() / kRowHeight)));
    // Indices are collected before recycling because recycle erases from visibleCells_, which
    // would break the iteration.
    std::vector<int> gone;
    for (const auto& [flat, cell] : visibleCells_) {
        if (flat < first || flat >= last) {
            gone.push_back(flat);
        }
    }
    for (int flat : gone) {
        recycle(flat);
    }
    auto source = dataSource_.lock();
    for (int flat = first; flat < last && source; ++flat) {
        Rect frame = Rect::make(0, flat * kRowHeight, b.width(), kRowHeight);
        if (auto visible = visibleCells_.find(flat); visible != visibleCells_.end()) {
            visible->second->setFrame(frame);
            continue;
        }
        auto cell = source->tableViewCellForRowAtIndexPath(*this, rows_[size_t(flat)]);
        if (!cell) {
            continue;
        }
        cell->setFrame(frame);
        cell->setSelected(false);
        addSubview(cell);
        visibleCells_[flat] = cell;
    }
}

void TableView::recycle(int flatRow) {
    auto visible = visibleCells_.find(flatRow);
    if (visible == visibleCells_.end()) {
        return;
    }
    auto cell = visible->second;
    visibleCells_.erase(visible);
    cell->removeFromSuperview();
    // The pool holds at most kMaximumPooledCells. When it is full, the entry with the smallest
    // identifier is removed, not the oldest one.
    if (reusePool_.size() >= kMaximumPooledCells) {
        reusePool_.erase(reusePool_.begin());
    }
    reusePool_.emplace(cell->reuseIdentifier(), cell);
}

void TableView::highlight(std::optional<int> flatRow) {
    for (const auto& [flat, cell] : visibleCells_) {
        cell->setSelected(flatRow && flat == *flatRow);
    }
}

void TableView::touchesBegan(const std::vector<Touch>& touches) {
    if (touches.empty()) {
        return;
    }
    touchStart_ = touches.front().location;
    offsetAtTouchStart_ = contentOffset();
    dragging_ = false;
    Point point = touches.front().locationInView(*this);
    touchedRow_.reset();
    // Only a point on an existing row records touchedRow_, and that row's cell highlights at once.
    if (point.y >= 0 && point.y / kRowHeight < double(rows_.size())) {
        touchedRow_ = int(point.y / kRowHeight);
    }
    highlight(touchedRow_);
}

void TableView::touchesMoved(const std::vector<Touch>& touches) {
    if (touches.empty()) {
        return;
    }
    double dy = touches.front().location.y - touchStart_.y;
    double dx = touches.front().location.x - touchStart_.x;
    // A touch that moves more than 8 points from its start becomes a drag for the rest of the
    // touch, and the row press is dropped. For example, a move of 6 across and 6 down is about
    // 8.49.
    if (!dragging_ && std::hypot(dx, dy) > kDragThreshold) {
        dragging_ = true;
        touchedRow_.reset();
        highlight(std::nullopt);
    }
    if (dragging_ && scrollEnabled_) {
        // The offset follows the finger from its value at touch start: dragging down 50 points
        // lowers the offset by 50, and setContentOffset clamps the result.
        setContentOffset(offsetAtTouchStart_ - dy);
    }
}

void TableView::touchesEnded(const std::vector<Touch>& touches) {
    // Taking the row clears the press on every return path below.
    auto tapped = std::exchange(touchedRow_, std::nullopt);
    if (dragging_ || !tapped || touches.empty()) {
        highlight(std::nullopt);
        return;
    }
    Point point = touches.front().locationInView(*this);
    // The tap counts only if it ends in the same 44-point band it began in. On success the
    // highlight stays on the row while the delegate runs.
    bool onSameRow = point.y >= 0 && int(point.y / kRowHeight) == *tapped;
    if (!onSameRow || size_t(*tapped) >= rows_.size()) {
        highlight(std::nullopt);
        return;
    }
    tapRowAtIndexPath(rows_[size_t(*tapped)]);
}

void TableView::tapRowAtIndexPath(IndexPath indexPath) {
    auto protect = shared_from_this();
    if (auto delegate = delegate_.lock()) {
        delegate->tableViewDidSelectRowAtIndexPath(*this, indexPath);
    }
}

AccessibilityContent TableView::accessibilityContent() {
    auto list = AccessibilityElement::make(AccessibilityRole::List, "", bounds());
    auto self = std::static_pointer_cast<TableView>(shared_from_this());
    for (const auto& [flatRow, cell] : visibleCells_) {
        IndexPath indexPath = rows_[size_t(flatRow)];
        list.children.push_back(AccessibilityElement::make(
            AccessibilityRole::ListItem, cell->text(), rectForRowAtIndexPath(indexPath),
            bindWeak(self, &TableView::tapRowAtIndexPath, indexPath)));
    }
    return {{std::move(list)}, false};
}

bool TableView::scrollWheel(Point delta) {
    if (!scrollEnabled_) {
        return false;
    }
    setContentOffset(contentOffset() + delta.y);
    return true;
}

void TableView::touchesCancelled(const std::vector<Touch>&) {
    touchedRow_.reset();
    dragging_ = false;
    highlight(std::nullopt);
}

}  // namespace kit
