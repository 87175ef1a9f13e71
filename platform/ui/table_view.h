#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/image_view.h"
#include "platform/ui/index_path.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"

namespace platform::ui {

class TableView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessory { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellEditingStyle { None, Delete, Insert };
enum class TableViewCellSeparatorStyle { None, SingleLine, SingleLineEtched };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };

class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = "");

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseId_; }
    void setReuseIdentifier(std::string id) { reuseId_ = std::move(id); }

    View* contentView() const { return content_.get(); }
    Label* textLabel();
    // Null for the default style, as the platform has it.
    Label* detailTextLabel();
    ImageView* imageView();

    TableViewCellAccessory accessoryType = TableViewCellAccessory::None;
    std::shared_ptr<View> accessoryView;
    TableViewCellSelectionStyle selectionStyle = TableViewCellSelectionStyle::Default;
    TableViewCellEditingStyle editingStyle = TableViewCellEditingStyle::Delete;
    std::shared_ptr<View> backgroundView;
    std::shared_ptr<View> selectedBackgroundView;
    EdgeInsets separatorInset{0, 15, 0, 0};
    int indentationLevel = 0;
    double indentationWidth = 10;
    bool showsReorderControl = false;

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h, bool animated = false);
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool e, bool animated = false);

    // Called before a dequeued cell is handed out again.
    virtual void prepareForReuse() {}
    void layoutSubviews() override;

    // The table showing the cell (set while it is visible).
    TableView* tableView() const { return table_; }
    void setTableView(TableView* t) { table_ = t; }

    void touchesBegan(const Touches& t) override;
    void touchesEnded(const Touches& t) override;
    void touchesCancelled(const Touches& t) override;

private:
    TableViewCellStyle style_;
    std::string reuseId_;
    std::shared_ptr<View> content_;
    std::shared_ptr<Label> text_, detail_;
    std::shared_ptr<ImageView> image_;
    bool selected_ = false, highlighted_ = false, editing_ = false;
    TableView* table_ = nullptr;
};

// Section header and footer views with a text label, reusable like cells.
class TableViewHeaderFooterView : public View {
public:
    explicit TableViewHeaderFooterView(std::string reuseIdentifier = "");
    const std::string& reuseIdentifier() const { return reuseId_; }
    Label* textLabel() const { return text_.get(); }
    View* contentView() const { return content_.get(); }
    virtual void prepareForReuse() {}
    void layoutSubviews() override;

private:
    std::string reuseId_;
    std::shared_ptr<View> content_;
    std::shared_ptr<Label> text_;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRows(TableView&, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath&) = 0;
    virtual std::optional<std::string> titleForHeader(TableView&, int /*section*/) { return std::nullopt; }
    virtual std::optional<std::string> titleForFooter(TableView&, int /*section*/) { return std::nullopt; }
    virtual bool canEditRow(TableView&, const IndexPath&) { return true; }
    virtual bool canMoveRow(TableView&, const IndexPath&) { return false; }
    // True when the data source takes edits (commit is implemented).
    virtual bool supportsEditing() const { return false; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, const IndexPath&) {}
    virtual void moveRow(TableView&, const IndexPath& /*from*/, const IndexPath& /*to*/) {}
    virtual std::vector<std::string> sectionIndexTitles(TableView&) { return {}; }
    virtual int sectionForSectionIndexTitle(TableView&, const std::string& /*title*/, int index) { return index; }
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // Negative: use the table's own value.
    virtual double heightForRow(TableView&, const IndexPath&) { return -1; }
    virtual double heightForHeader(TableView&, int /*section*/) { return -1; }
    virtual double heightForFooter(TableView&, int /*section*/) { return -1; }
    virtual std::shared_ptr<View> viewForHeader(TableView&, int /*section*/) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooter(TableView&, int /*section*/) { return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
    virtual void didEndDisplayingCell(TableView&, TableViewCell&, const IndexPath&) {}
    virtual void willDisplayHeaderView(TableView&, View&, int /*section*/) {}
    virtual void willDisplayFooterView(TableView&, View&, int /*section*/) {}
    virtual bool shouldHighlightRow(TableView&, const IndexPath&) { return true; }
    // Another path to select instead, or nullopt to refuse.
    virtual std::optional<IndexPath> willSelectRow(TableView&, const IndexPath& ip) { return ip; }
    virtual void didSelectRow(TableView&, const IndexPath&) {}
    virtual std::optional<IndexPath> willDeselectRow(TableView&, const IndexPath& ip) { return ip; }
    virtual void didDeselectRow(TableView&, const IndexPath&) {}
    virtual TableViewCellEditingStyle editingStyleForRow(TableView&, const IndexPath&) {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::string titleForDeleteConfirmation(TableView&, const IndexPath&) { return "Delete"; }
    virtual void accessoryButtonTapped(TableView&, const IndexPath&) {}
};

class TableView;

// The section index: the data source's index titles in a column at the
// table's right edge, over whatever part of the table shows. A finger down on
// a title, or moving along the column, scrolls the table to its section.
class TableSectionIndexView : public View {
public:
    static constexpr double kWidth = 16;
    explicit TableSectionIndexView(TableView* table);
    const std::vector<std::string>& titles() const { return titles_; }
    void setTitles(std::vector<std::string> titles);
    // Where a title is drawn (in this view's coordinates).
    Rect rectForTitle(int index) const;
    bool drawsContent() const override { return true; }
    void drawRect(gfx::Context& context, const Rect& rect) override;
    void touchesBegan(const Touches& touches) override;
    void touchesMoved(const Touches& touches) override;
    void touchesEnded(const Touches& touches) override;
    void touchesCancelled(const Touches& touches) override;

private:
    double rowHeight() const;
    void jump(const Touches& touches);
    TableView* table_;
    std::vector<std::string> titles_;
    int current_ = -1;
};

// Rows in sections. Geometry (heights of all rows, headers and footers) is
// computed at reload; afterwards rows inserted or reloaded are the only ones
// whose heights are asked for (the others keep theirs, and rows put in at
// either end of a section leave the others' offsets alone), so an edit costs
// what it changes, not what the table holds. An update batch with no row
// edits measures every row again. Only the cells within the visible bounds
// are asked for and kept, and cells scrolled away go back to their reuse pools.
class TableView : public ScrollView {
public:
    explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }
    std::weak_ptr<TableViewDataSource> dataSource;
    std::weak_ptr<TableViewDelegate> tableDelegate;
    // Sets both the table delegate and the scroll delegate.
    void setDelegate(const std::shared_ptr<TableViewDelegate>& d);

    double rowHeight = 44;
    double sectionHeaderHeight = -1;  // < 0: style default
    double sectionFooterHeight = -1;
    double estimatedRowHeight = 0;
    std::shared_ptr<View> tableHeaderView() const { return header_; }
    void setTableHeaderView(std::shared_ptr<View> v);
    std::shared_ptr<View> tableFooterView() const { return footer_; }
    void setTableFooterView(std::shared_ptr<View> v);
    std::shared_ptr<View> backgroundView;
    TableViewCellSeparatorStyle separatorStyle = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor = Color::rgb255(200, 199, 204);
    EdgeInsets separatorInset{0, 15, 0, 0};
    Color sectionIndexColor = Color::rgb(0, 122 / 255.0, 1);
    Color sectionIndexBackgroundColor = Color::clear();
    bool allowsSelection = true;
    bool allowsMultipleSelection = false;
    bool allowsSelectionDuringEditing = false;

    // Cells by reuse identifier.
    using CellMaker = std::function<std::shared_ptr<TableViewCell>(const std::string& reuseIdentifier)>;
    void registerCell(const std::string& reuseIdentifier, CellMaker maker);
    template <class T>
    void registerCellClass(const std::string& reuseIdentifier) {
        registerCell(reuseIdentifier, [](const std::string& id) {
            auto c = std::make_shared<T>();
            c->setReuseIdentifier(id);
            return c;
        });
    }
    // A cell from an interface description (Nib) of that name.
    void registerCellNib(const std::string& nibName, const std::string& reuseIdentifier);
    // A pooled cell, or null (nothing registered made one).
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier);
    // A pooled cell or a new registered one; null (and a diagnostic) when the id is not registered.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath& ip);
    using HeaderFooterMaker = std::function<std::shared_ptr<TableViewHeaderFooterView>(const std::string&)>;
    void registerHeaderFooter(const std::string& reuseIdentifier, HeaderFooterMaker maker);
    std::shared_ptr<TableViewHeaderFooterView> dequeueReusableHeaderFooterView(const std::string& reuseIdentifier);

    // Data.
    void reloadData();
    void reloadSections(const std::set<int>& sections, TableViewRowAnimation a = TableViewRowAnimation::Automatic);
    void reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation a = TableViewRowAnimation::Automatic);
    // Outside begin/endUpdates these apply at once. Within a batch, deleted
    // rows are numbered as before it and inserted rows as after it. The
    // counts the data source gives afterwards must match the edits; when they
    // do not, the table reports it and reloads everything instead of failing.
    void insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation a = TableViewRowAnimation::Automatic);
    void deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation a = TableViewRowAnimation::Automatic);
    void insertSections(const std::set<int>& sections, TableViewRowAnimation a = TableViewRowAnimation::Automatic);
    void deleteSections(const std::set<int>& sections, TableViewRowAnimation a = TableViewRowAnimation::Automatic);
    void beginUpdates();
    void endUpdates();
    // How many batch edits were refused for mismatching counts (for tests).
    int inconsistentUpdates() const { return inconsistent_; }

    int numberOfSections() const { return int(sections_.size()); }
    int numberOfRows(int section) const;
    Rect rectForSection(int section) const;
    Rect rectForRow(const IndexPath& ip) const;
    Rect rectForHeader(int section) const;
    Rect rectForFooter(int section) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;
    std::vector<IndexPath> indexPathsForRowsInRect(const Rect& r) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    // The visible cell at a path (null when it is not visible).
    std::shared_ptr<TableViewCell> cellForRow(const IndexPath& ip);
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::shared_ptr<View> headerViewForSection(int section);
    std::shared_ptr<View> footerViewForSection(int section);
    void scrollToRow(const IndexPath& ip, TableViewScrollPosition pos, bool animated);
    void scrollToNearestSelectedRow(TableViewScrollPosition pos, bool animated);

    // Selection. Programmatic calls do not tell the delegate.
    void selectRow(const std::optional<IndexPath>& ip, bool animated, TableViewScrollPosition pos);
    void deselectRow(const IndexPath& ip, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    // As a user tap on a row: will-select, deselection of the old row, did-select.
    bool userSelectRow(const IndexPath& ip);
    // As a user swipe-and-delete (or insert control): asks editing style and
    // commits through the data source. False when the row cannot be edited.
    bool userCommitEditing(const IndexPath& ip);
    // As a tap on a section index title.
    bool userTapSectionIndex(int index);
    // The section index on screen (null while the data source gives no titles).
    TableSectionIndexView* sectionIndexView() const { return index_.get(); }

    bool isEditing() const { return editing_; }
    void setEditing(bool e, bool animated = false);

    // How many cells the data source was asked for (for tests of reuse).
    size_t cellRequests() const { return cellRequests_; }
    // How many row heights the delegate was asked for (for tests of edits).
    size_t heightRequests() const { return heightRequests_; }

    void layoutSubviews() override;

private:
    struct SectionGeometry {
        double top = 0;
        double headerHeight = 0, footerHeight = 0;
        // Where each row starts, less `origin`: its top in the section (the
        // header included). Rows put in at the front take starts before the
        // first one's and move the origin, so the others' starts stay.
        std::deque<double> rowStarts;
        std::deque<double> rowHeights;
        double origin = 0;
        double height = 0;
        double rowTop(size_t r) const { return rowStarts[r] - origin; }
        // The header and the rows.
        double headerAndRowsHeight() const {
            return rowStarts.empty() ? headerHeight : rowStarts.back() + rowHeights.back() - origin;
        }
        // Starts again for rows [lo, hi), those before and after keeping their
        // places relative to each other, from the shorter side; the first row
        // under the header.
        void restack(size_t lo, size_t hi);
    };
    // Every row, header and footer measured again.
    void rebuildGeometry();
    // The batch's row edits applied to the geometry: inserted rows measured,
    // deleted ones dropped, headers, footers and section tops again.
    void applyRowEdits();
    double measureRow(const std::shared_ptr<TableViewDelegate>& d, const IndexPath& ip);
    // Section tops, the footer view and the content size from the sections' heights.
    void stackSections();
    // Visible cells, headers and footers back to their pools.
    void dropVisibleViews();
    void updateVisibleCells();
    void updateSectionIndex();
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    std::shared_ptr<View> makeHeaderFooter(int section, bool header);
    double defaultHeaderHeight(int section, bool header) const;
    void applyEdits();
    bool validPath(const IndexPath& ip) const;

    TableViewStyle style_;
    std::vector<SectionGeometry> sections_;
    double contentTop_ = 0;
    bool geometryValid_ = false;
    std::map<std::string, CellMaker> makers_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
    std::map<std::string, HeaderFooterMaker> headerMakers_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewHeaderFooterView>>> headerPool_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<int, std::shared_ptr<View>> visibleHeaders_, visibleFooters_;
    std::set<IndexPath> selected_;
    std::shared_ptr<View> header_, footer_;
    std::shared_ptr<TableSectionIndexView> index_;
    bool editing_ = false;
    int updateDepth_ = 0;
    int expectedDelta_ = 0;  // pending row changes inside begin/endUpdates, per table
    std::vector<int> countsBefore_;
    std::map<int, int> rowDelta_;
    std::map<int, std::set<int>> insertedRows_, deletedRows_;  // per section, within the batch
    int sectionDelta_ = 0;
    int inconsistent_ = 0;
    size_t cellRequests_ = 0;
    size_t heightRequests_ = 0;
    bool updatingCells_ = false;
};

}  // namespace platform::ui
