#pragma once
// The report chooser (form "frmOpenRep"): a tree of families and reports in one of four
// modes, "NEW" (pick a family for a new report), "OPE" (open a local or central report,
// or choose a drill-down target), "DEL" (delete a local report file) and "DRI" (pick a
// family to drill across to), and two views, By Family and By Report.
//
// ReportChooser is the form's whole logic over a plain tree (ChooserTree); the form
// (reports/forms/chooser_form.h) shows the tree and the buttons and forwards clicks.
// The buttons' actions belong to the procedures that own them and come in through
// ChooserActions; the form follows the logic through two change notifications.
//
// Errors. Filling the tree runs under the error protocol ("opFam_Click" / "opRep_Click",
// module "Reports"): a metadata database that cannot be opened or read is handed to the
// ErrorHandler and the tree keeps what was listed. A local report file that cannot be
// read or whose header is refused is not listed; it is remembered in skippedFiles()
// with the reason, and the listing goes on with the next file.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/settings.h"
#include "engine/engine.h"
#include "ui/busy_pointer.h"
#include "ui/interaction.h"

namespace vl::reports {

// The picture keys of the image list, indexes 1 to 4.
namespace picture {
inline const QString kFamily = QStringLiteral("Family");
inline const QString kMDBReport = QStringLiteral("MDBReport");
inline const QString kFileReport = QStringLiteral("FileReport");
inline const QString kErrorReport = QStringLiteral("ErrorReport");
}  // namespace picture

struct ChooserNode {
    QString key;  // family nodes: the family name
    QString text;
    QString picture;  // empty for the root
    QString tag;      // empty for the root
    int parent = -1;  // -1 for the root
    std::vector<int> children;
    bool expanded = false;
};

// Node 0 is the root once a view has been filled.
class ChooserTree {
  public:
    void clear() { nodes_.clear(); }
    int addRoot(const QString& text);
    int add(int parent, const QString& key, const QString& text, const QString& picture,
            const QString& tag);
    void remove(int node);                  // the node and its children leave their parent
    int findKey(const QString& key) const;  // -1 when none
    bool empty() const { return nodes_.empty(); }
    int size() const { return static_cast<int>(nodes_.size()); }
    const ChooserNode& node(int i) const { return nodes_.at(i); }
    ChooserNode& node(int i) { return nodes_.at(i); }
    // Texts of the live children of a node, in order (for tests and the form).
    QStringList childTexts(int node) const;
    std::vector<int> children(int node) const;

  private:
    std::vector<ChooserNode> nodes_;
    std::vector<bool> removed_;
};

enum class ChooserMode { New, Open, Delete, DrillAcross };
enum class ChooserView { ByFamily, ByReport };

// The four buttons (all on the same spot).
struct ChooserButtons {
    bool open = false;    // cmdOpenRep
    bool newRep = false;  // cmdNewRep
    bool del = false;     // cmdDelRep
    bool drill = false;   // cmdDARep
    bool any() const { return open || newRep || del || drill; }
};

// What the buttons do, given the selected node's tag. Each returns true when the
// chooser should close. Required: the report workbench implements it over the procedures
// that own the buttons (the lifecycle's open and delete, New Report, drill across); the
// chooser keeps a reference, so the actions outlive it.
class ChooserActions {
  public:
    virtual ~ChooserActions() = default;
    virtual bool newReport(const QString& familyTag) = 0;  // cmdNewRep_Click
    virtual bool openReport(const QString& tag) = 0;       // cmdOpenRep_Click
    virtual bool deleteReport(const QString& tag) = 0;     // cmdDelRep_Click; true: deleted
    // cmdDARep_Click; false (nothing done) where drill across is not offered.
    virtual bool drillAcross(const QString& familyTag) = 0;
};

// What the chooser needs from the program around it. Required: the report workbench
// implements it (a test a small one over its metadata); the chooser keeps a reference, so
// the host outlives it.
class ChooserHost {
  public:
    virtual ~ChooserHost() = default;
    // Opens the metadata database; null when it cannot, after the error protocol has
    // reported why (MetaHandler::OpenMetaDB).
    virtual std::unique_ptr<engine::Database> openMetaDB() = 0;
    // The description of the current family's database (for "Drill Across").
    virtual QString currentDatabaseDescription() = 0;
    // Status bar texts (the Variable panel) and pending events after each file.
    virtual void status(const QString& text) = 0;
    virtual void processEvents() = 0;
};

struct ChooserEnv {
    ErrorHandler& errors;
    AppState& app;
    const Settings& settings;
    BusyPointer& busy;  // the hourglass while the reports are listed
    ChooserHost& host;
};

// A local report file that was not listed, and why.
struct SkippedFile {
    QString path;
    QString reason;
};

class ReportChooser {
  public:
    ReportChooser(ChooserEnv env, ChooserActions& actions);

    // The form's OpenMode property; its first three letters, upper-cased, select the mode.
    void setOpenMode(const QString& openMode);
    ChooserMode mode() const { return mode_; }
    // Form_Load: hides the buttons, clears the report-is-new and double-click flags, sets
    // caption and frame, then fills the view the current operation selects. A caption
    // given replaces the mode's own.
    void load(const QString& caption = {});

    // opFam_Click / opRep_Click: fill the tree in that view.
    void showByFamily();
    void showByReport();
    ChooserView view() const { return view_; }

    // tv_NodeClick; a double click first sets the double-click flag (tv_DblClick).
    void nodeClick(int node);
    void nodeDoubleClick(int node);
    // Collapsing a node hides the buttons.
    void nodeCollapsed(int node);

    // The buttons; each acts on the selected node. False when nothing was done.
    bool cmdOpenRep();
    bool cmdNewRep();
    bool cmdDelRep();
    bool cmdDARep();

    const ChooserTree& tree() const { return tree_; }
    int selected() const { return selected_; }
    const QString& caption() const { return caption_; }
    bool frameVisible() const { return frameVisible_; }
    const QString& openButtonText() const { return openButtonText_; }
    const ChooserButtons& buttons() const { return buttons_; }
    const QString& message() const { return message_; }
    const std::vector<SkippedFile>& skippedFiles() const { return skipped_; }
    // The chooser asked to be hidden (a button finished its work).
    bool hidden() const { return hidden_; }

    // Called after the tree changed (the form rebuilds its view) and after the buttons
    // or message changed; unset without a form.
    std::function<void()> onTreeChanged;
    std::function<void()> onStateChanged;

  private:
    bool isReportNode(int node) const;
    QString selectedTag() const;
    void setMessage(const QString& m);
    void status(const QString& text);
    void changed();
    QStringList familiesFor(engine::Database& meta, Procedure& p);
    void addLocalReports(int defaultParent, bool underFamilies, const QStringList& families);

    ChooserEnv env_;
    ChooserActions& actions_;
    ChooserMode mode_ = ChooserMode::Open;
    ChooserView view_ = ChooserView::ByFamily;
    ChooserTree tree_;
    int selected_ = -1;
    bool doubleClick_ = false;
    bool hidden_ = false;
    bool working_ = false;  // a button's action is running
    QString caption_;
    bool frameVisible_ = true;
    QString openButtonText_ = QStringLiteral("Open Report");
    ChooserButtons buttons_;
    QString message_;
    std::vector<SkippedFile> skipped_;
};

// The chooser's window as the interaction seam sees it: a named form "frmOpenRep" bound
// to its logic (a scripted run acts on chooser()).
class ChooserForm : public NamedForm {
  public:
    QString formName() const override { return QStringLiteral("frmOpenRep"); }
    virtual ReportChooser& chooser() = 0;
};

}  // namespace vl::reports
