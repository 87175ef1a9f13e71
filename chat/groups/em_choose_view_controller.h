#pragma once
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/contacts/chat_ui_base.h"
#include "platform/ui/table_view.h"

namespace platform::ui {
class Button;
}
class EMChooseViewController;
class LocalizedIndexedCollation;

// What a choose screen shows and whom it tells. Both are optional.
class EMChooseViewDelegate {
public:
    virtual ~EMChooseViewDelegate() = default;
    // The records to show; none: the delegate does not supply records.
    virtual std::optional<std::vector<std::any>> viewControllerLoadDataSource(EMChooseViewController&) {
        return std::nullopt;
    }
    // The records chosen, in the order chosen. False: the delegate does not
    // take a result (the default).
    virtual bool viewController(EMChooseViewController&, const std::vector<std::any>& /*didFinishSelectedSources*/) {
        return false;
    }
};

// A screen for choosing records from a table sectioned by the phone's
// indexed collation ("A" to "Z", then "#", with an index), sorted inside
// each section. A tap picks one record (`didSelectRowAtIndexPathCompletion`)
// or, in the multiple-choice mode of the bar button, ticks rows; done hands
// the ticked records to the delegate and closes the screen. The records are
// opaque here: the blocks and the delegate look into them. Uses the
// navigation bar of the stack it is pushed on.
class EMChooseViewController : public BaseViewController,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate {
public:
    using IndexPath = platform::ui::IndexPath;
    using TableView = platform::ui::TableView;
    static constexpr const char* kClassName = "EMChooseViewController";

    EMChooseViewController();

    std::weak_ptr<EMChooseViewDelegate> delegate;
    // One list per section: one per collation title, then one that stays empty.
    std::vector<std::vector<std::any>> dataSource;
    std::vector<std::string> sectionTitles;
    std::vector<IndexPath> selectedIndexPaths;                  // in the order chosen
    const LocalizedIndexedCollation* indexCollation = nullptr;  // taken at load
    // The table starts ticking rows and the bar button is a plain done button.
    bool defaultEditing = false;
    // Every titled section keeps its header and index title, also when empty.
    bool showAllIndex = false;

    std::function<std::string(const std::any&)> objectComparisonStringBlock;
    // The order inside a section: true when the first record goes before the second.
    std::function<bool(const std::any&, const std::any&)> comparisonObjectSelector;
    std::function<void(EMChooseViewController&)> viewDidLoadBlock;
    std::function<std::shared_ptr<platform::ui::TableViewCell>(TableView&, const IndexPath&)> cellForRowAtIndexPath;
    std::function<double(const std::any&)> heightForRowAtIndexPathCompletion;
    std::function<void(const std::any&)> didSelectRowAtIndexPathCompletion;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Fills `dataSource` (here: from the delegate).
    virtual void loadDataSource();
    std::vector<std::vector<std::any>> sortRecords(const std::vector<std::any>& records);
    // The collation's section of the upper-cased text; -1 for an empty one.
    int sectionForString(const std::string& text) const;
    // The bar button: toggles the multiple choice; leaving it is done.
    void chooseAction();
    // Hands the ticked records to the delegate, then closes the screen.
    virtual void doneAction();

    const std::shared_ptr<TableView>& tableView();
    const std::shared_ptr<platform::ui::Button>& chooseButton() const { return chooseButton_; }
    // The record shown at a path (none outside the lists).
    const std::any* recordAt(const IndexPath& ip) const;

    // TableViewDataSource / TableViewDelegate
    int numberOfSections(TableView&) override { return static_cast<int>(dataSource.size()); }
    int numberOfRows(TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(TableView&, const IndexPath&) override;
    bool canEditRow(TableView&, const IndexPath&) override { return true; }
    bool supportsEditing() const override { return true; }
    void commitEditingStyle(TableView&, platform::ui::TableViewCellEditingStyle, const IndexPath&) override {}
    std::vector<std::string> sectionIndexTitles(TableView&) override;
    int sectionForSectionIndexTitle(TableView&, const std::string& title, int index) override;
    double heightForRow(TableView&, const IndexPath&) override;
    double heightForHeader(TableView&, int section) override;
    std::shared_ptr<platform::ui::View> viewForHeader(TableView&, int section) override;
    platform::ui::TableViewCellEditingStyle editingStyleForRow(TableView&, const IndexPath&) override {
        return platform::ui::TableViewCellEditingStyle::Insert;
    }
    void willDisplayCell(TableView&, platform::ui::TableViewCell&, const IndexPath&) override;
    std::optional<IndexPath> willSelectRow(TableView&, const IndexPath& ip) override;
    std::optional<IndexPath> willDeselectRow(TableView&, const IndexPath& ip) override;
    void didSelectRow(TableView&, const IndexPath&) override;
    void didDeselectRow(TableView&, const IndexPath&) override;

protected:
    // Puts the table into (or out of) ticking rows.
    void setTableEditing(bool editing, bool animated);
    // Whether a section shows its header and index title.
    bool sectionShown(int section) const;
    // Shows a row's tick as the table's selection has it.
    static void showTick(TableView& table, const IndexPath& ip);

private:
    std::shared_ptr<TableView> tableView_;
    std::shared_ptr<platform::ui::Button> chooseButton_;
};
