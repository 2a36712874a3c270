/*
 * Builds the tree of families and reports from the metadata database and the local report folder,
 * then turns clicks on it into a visible button or a running action. load reads the mode, so
 * setOpenMode has to come before it; the current operation in AppState picks the view and narrows
 * the queries. Both views give a report node a tag, and that tag is what the cmd methods hand to
 * ChooserActions. Node numbers are positions in the tree's vector, and selected_ holds one of
 * them, so filling a view again resets the selection.
 */
#include "reports/chooser.h"

#include <QDir>
#include <QFileInfo>

#include "app/errors.h"
#include "reports/lifecycle.h"
#include "reports/report_definition.h"

namespace vl::reports {

namespace {

// Doubles each apostrophe so that a value cannot end the SQL literal early: O'Neil becomes
// 'O''Neil'. The enclosing quotes are added here, so callers must not add their own.
QString sqlText(const QString& v) {
    QString q = v;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// A Null field comes back as an empty string, so callers test with isEmpty, and two Null fields
// compare as equal.
QString fieldText(engine::ResultSet& rs, const QString& name) {
    const QVariant v = rs.value(name);
    return v.isNull() ? QString() : v.toString();
}

// Marks a button's action as running for as long as it runs, however it ends.
struct Busy {
    // Saves the old value instead of assuming false, because guards nest. On a double click
    // nodeClick holds one and cmdOpenRep takes a second; when the inner one ends it puts back
    // true, and working_ stays set until nodeClick returns.
    explicit Busy(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~Busy() { flag_ = before_; }
    bool& flag_;
    bool before_;
};

bool familyIn(const QStringList& families, const QString& family) {
    return families.contains(family);
}

}  // namespace

// ---- ChooserTree ----

int ChooserTree::addRoot(const QString& text) {
    clear();
    // clear() empties nodes_ alone. The flags must go too, since both vectors are read with the
    // same index and old flags would be taken for those of the new nodes.
    removed_.clear();
    ChooserNode n;
    n.text = text;
    nodes_.push_back(n);
    removed_.push_back(false);
    return 0;
}

// The returned number is the node's index and stays valid until the tree is refilled, because
// nodes are never erased singly. The parent must already exist; it is not checked here.
int ChooserTree::add(int parent, const QString& key, const QString& text, const QString& pic,
                     const QString& tag) {
    ChooserNode n;
    n.key = key;
    n.text = text;
    n.picture = pic;
    n.tag = tag;
    n.parent = parent;
    nodes_.push_back(n);
    removed_.push_back(false);
    const int id = size() - 1;
    // The parent is looked up after push_back, which may move the vector's storage and would leave
    // an earlier reference dangling.
    nodes_[parent].children.push_back(id);
    return id;
}

// Unlinks the node from its parent's list and flags it, but leaves its slot in nodes_ so that the
// numbers of later nodes do not shift. size() therefore still counts it. The root and numbers out
// of range are ignored.
void ChooserTree::remove(int node) {
    if (node <= 0 || node >= size()) return;
    auto& siblings = nodes_[nodes_[node].parent].children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
    removed_[node] = true;
}

// The root and report nodes have empty keys and are passed over, so a search for an empty family
// name gives -1 instead of the root.
int ChooserTree::findKey(const QString& key) const {
    for (int i = 0; i < size(); ++i)
        if (!removed_[i] && !nodes_[i].key.isEmpty() && nodes_[i].key == key) return i;
    return -1;
}

// Hands out a copy, so a caller may change the tree while walking the result. A number out of
// range gives an empty list.
std::vector<int> ChooserTree::children(int node) const {
    if (node < 0 || node >= size()) return {};
    return nodes_[node].children;
}

QStringList ChooserTree::childTexts(int node) const {
    QStringList out;
    // No look at removed_ is needed, because remove() has already taken the node out of its
    // parent's list.
    for (int c : children(node)) out << nodes_[c].text;
    return out;
}

// ---- ReportChooser ----

ReportChooser::ReportChooser(ChooserEnv env, ChooserActions& actions)
    : env_(std::move(env)), actions_(actions) {}

// An empty or unknown text falls through to Open. Upper-casing makes the test independent of case:
// "delete" is cut to "del" and matches as "DEL".
void ReportChooser::setOpenMode(const QString& openMode) {
    const QString m = openMode.left(3).toUpper();
    if (m == QLatin1String("NEW"))
        mode_ = ChooserMode::New;
    else if (m == QLatin1String("DEL"))
        mode_ = ChooserMode::Delete;
    else if (m == QLatin1String("DRI"))
        mode_ = ChooserMode::DrillAcross;
    else
        mode_ = ChooserMode::Open;
}

void ReportChooser::status(const QString& text) { env_.host.status(text); }

void ReportChooser::changed() {
    if (onStateChanged) onStateChanged();
}

void ReportChooser::setMessage(const QString& m) {
    message_ = m;
    status(m);
}

void ReportChooser::load(const QString& caption) {
    buttons_ = {};
    env_.app.reportIsNew = false;
    doubleClick_ = false;
    hidden_ = false;
    selected_ = -1;
    frameVisible_ = true;
    const bool drillDown = env_.app.currentOperation.contains(QLatin1String("Drill Down"));
    switch (mode_) {
        case ChooserMode::New:
            caption_ = QStringLiteral("New Report");
            frameVisible_ = false;
            break;
        case ChooserMode::Delete:
            caption_ = QStringLiteral("Delete Reports");
            frameVisible_ = false;
            break;
        case ChooserMode::Open:
            caption_ = QStringLiteral("Open Report");
            openButtonText_ =
                drillDown ? QStringLiteral("Define Drill Analysis") : QStringLiteral("Open Report");
            break;
        case ChooserMode::DrillAcross:
            caption_ = QStringLiteral("Drill Across");
            frameVisible_ = false;
            break;
    }
    // Placed after the switch so that the caller's caption wins over the one set for the mode.
    if (!caption.isEmpty()) caption_ = caption;
    if (drillDown)
        showByReport();
    else
        showByFamily();
    if (!tree_.empty()) tree_.node(0).expanded = true;
    // Filling the view reports through onTreeChanged; the caption, frame and button text set above
    // still need this second notification.
    changed();
}

// Reads the family names that the current operation allows. The list lives outside the step, so
// names read before an error are still returned. An empty list makes addLocalReports list no file
// at all.
QStringList ReportChooser::familiesFor(engine::Database& meta, Procedure& p) {
    QStringList families;
    p.step([&] {
        const QString& op = env_.app.currentOperation;
        QString sql;
        if (op.contains(QLatin1String("Drill Down"))) {
            sql = "SELECT DISTINCT Fam.FamilyName FROM Fam WHERE Fam.FamilyName = " +
                  sqlText(env_.app.familyName) + ";";
        } else if (op == QLatin1String("Drill Across")) {
            const QString desc = env_.host.currentDatabaseDescription();
            sql =
                "SELECT DISTINCT Fam.FamilyName FROM [Database] INNER JOIN Fam ON "
                "[Database].DBName = Fam.DBName WHERE [Database].DBDesc = " +
                sqlText(desc) + ";";
        } else {
            sql = QStringLiteral("SELECT Fam.FamilyName FROM Fam;");
        }
        auto rs = meta.openRecordset(sql, engine::kSnapshot);
        for (; !rs->eof(); rs->moveNext()) {
            const QString f = fieldText(*rs, QStringLiteral("FamilyName"));
            // The general query has no DISTINCT, so repeats are dropped here, as are blank names.
            // Names differing in case count as two families.
            if (!f.isEmpty() && !families.contains(f)) families << f;
        }
        rs->close();
    });
    return families;
}

// Adds the report files of the local folder whose family is in the given list. With underFamilies
// set, the family nodes must already be in the tree, since each file is hung below the node whose
// key is its family; otherwise all go below defaultParent.
void ReportChooser::addLocalReports(int defaultParent, bool underFamilies,
                                    const QStringList& families) {
    skipped_.clear();
    // A drill down lists only its own family (a drill across only families of the same
    // database): reports of the others are left out as expected, not as faulty files.
    const QString& op = env_.app.currentOperation;
    const bool onlySomeFamilies =
        op.contains(QLatin1String("Drill Down")) || op == QLatin1String("Drill Across");
    const QString folder = folderOrCurrent(env_.settings.localQueryPath);
    for (const QString& file : reportFilesIn(folder)) {
        const QString path = folder + QLatin1Char('/') + file;
        // Read without the error protocol: one bad file must not end the listing.
        const ReportFileRead r = inspectReportFile(path);
        if (!r.ok) {
            // Outside a drill, a readable file of an unlisted family is recorded as skipped too.
            // When the metadata could not be opened the list is empty, so this happens to every
            // readable file.
            skipped_.push_back({path, r.problem});
        } else if (!familyIn(families, r.header.family)) {
            if (!onlySomeFamilies)
                skipped_.push_back({path, "its family \"" + r.header.family +
                                              "\" is not in the metadata database"});
        } else {
            const int parent = underFamilies ? tree_.findKey(r.header.family) : defaultParent;
            if (parent >= 0) {
                // The tag joins kind, family, title and file name with bars. A file m.qry titled
                // Monthly in family Sales gives "Q|Sales|Monthly|m.qry"; central reports start
                // with "D" and have no fourth part.
                tree_.add(parent, {}, r.header.title + " (" + QDir::toNativeSeparators(path) + ")",
                          picture::kFileReport,
                          "Q|" + r.header.family + "|" + r.header.title + "|" + file);
                tree_.node(0).expanded = true;
            }
        }
        env_.host.processEvents();
    }
}

// Families go in first, because central and local reports look up their parent among them. If the
// database does not open, the tree is still rebuilt with its root, so an older tree never stays on
// show.
void ReportChooser::showByFamily() {
    view_ = ChooserView::ByFamily;
    Procedure p(env_.errors, QStringLiteral("opFam_Click"), kReportsModule);
    std::unique_ptr<engine::Database> meta;
    p.step([&] { meta = env_.host.openMetaDB(); });
    status(QStringLiteral("Populating Families"));
    env_.busy.setBusy(true);
    tree_.addRoot(QStringLiteral("Families"));
    // addLocalReports clears this list as well, but it does not run in the New and Drill Across
    // modes, where entries of an earlier listing would remain.
    skipped_.clear();
    selected_ = -1;
    QStringList families;
    if (meta) families = familiesFor(*meta, p);
    // The name serves as key and as tag: findKey uses the key to place reports, and newReport and
    // drillAcross receive the tag.
    for (const QString& f : families) tree_.add(0, f, f, picture::kFamily, f);
    if (mode_ == ChooserMode::New) status(QStringLiteral("Please Choose a Family"));
    if (meta && mode_ == ChooserMode::Open) {
        status(QStringLiteral("Populating Central Reports"));
        if (!env_.app.currentOperation.contains(QLatin1String("Drill Down"))) {
            p.step([&] {
                auto rs = meta->openRecordset(
                    QStringLiteral(
                        "SELECT DISTINCTROW Reports.ReportName, Reports.FamilyName,"
                        " Reports.FamilyVersion AS Rpt_FVer, Fam.FamilyVersion AS Fam_FVer"
                        " FROM Fam INNER JOIN Reports ON Fam.FamilyName = "
                        "Reports.FamilyName;"),
                    engine::kSnapshot, engine::kForwardOnly);
                for (; !rs->eof(); rs->moveNext()) {
                    const QString name = fieldText(*rs, QStringLiteral("ReportName"));
                    const QString family = fieldText(*rs, QStringLiteral("FamilyName"));
                    const int parent = tree_.findKey(family);
                    // A report whose family has no node, for example because familiesFor stopped
                    // early on an error, is left out.
                    if (parent < 0) continue;
                    // Compares the family version stored with the report to the family's present
                    // one. Versions 3 and 4 give the error picture, 4 and 4 the normal one; the
                    // tag is the same either way, so the report can still be selected.
                    const bool same = fieldText(*rs, QStringLiteral("Fam_FVer")) ==
                                      fieldText(*rs, QStringLiteral("Rpt_FVer"));
                    tree_.add(parent, {}, name, same ? picture::kMDBReport : picture::kErrorReport,
                              "D|" + family + "|" + name);
                }
                rs->close();
            });
        }
    }
    if (mode_ == ChooserMode::Open || mode_ == ChooserMode::Delete) {
        status(QStringLiteral("Populating Local Reports"));
        addLocalReports(0, true, families);
        status(QStringLiteral("Please Choose a Report"));
    }
    if (meta) meta->close();
    tree_.node(0).expanded = true;
    env_.busy.setBusy(false);
    buttons_ = {};
    if (onTreeChanged) onTreeChanged();
}

// Lists reports directly below the root, with the family in brackets after a central report's
// name. Tags are built as in the family view, so the actions need not know which view was used.
void ReportChooser::showByReport() {
    view_ = ChooserView::ByReport;
    Procedure p(env_.errors, QStringLiteral("opRep_Click"), kReportsModule);
    std::unique_ptr<engine::Database> meta;
    p.step([&] { meta = env_.host.openMetaDB(); });
    tree_.addRoot(QStringLiteral("Reports"));
    skipped_.clear();
    selected_ = -1;
    if (meta && !env_.app.currentOperation.contains(QLatin1String("Drill Down"))) {
        p.step([&] {
            auto rs = meta->openRecordset(
                QStringLiteral("SELECT Reports.ReportName, Reports.FamilyName FROM Reports;"),
                engine::kSnapshot, engine::kForwardOnly);
            for (; !rs->eof(); rs->moveNext()) {
                const QString name = fieldText(*rs, QStringLiteral("ReportName"));
                const QString family = fieldText(*rs, QStringLiteral("FamilyName"));
                tree_.add(0, {}, name + " (" + family + ")", picture::kMDBReport,
                          "D|" + family + "|" + name);
            }
            rs->close();
        });
    }
    status(QStringLiteral("Populating Local Reports"));
    QStringList families;
    if (meta) families = familiesFor(*meta, p);
    if (mode_ == ChooserMode::Open || mode_ == ChooserMode::Delete)
        addLocalReports(0, false, families);
    tree_.node(0).expanded = true;
    if (meta) meta->close();
    buttons_ = {};
    if (onTreeChanged) onTreeChanged();
}

// In the family view a node whose parent is 0 is a family and one further down is a report. The
// root, with parent -1, would also pass as a report, so callers must rule it out first, as
// nodeClick does.
bool ReportChooser::isReportNode(int node) const {
    if (view_ == ChooserView::ByReport) return true;
    return tree_.node(node).parent != 0;
}

// An empty result means that nothing usable is selected; the cmd methods then return false without
// calling their action.
QString ReportChooser::selectedTag() const {
    if (selected_ <= 0 || selected_ >= tree_.size()) return {};
    return tree_.node(selected_).tag;
}

void ReportChooser::nodeDoubleClick(int node) {
    doubleClick_ = true;
    nodeClick(node);
}

void ReportChooser::nodeClick(int node) {
    // A click the desktop delivers while a click or a button is being handled (the
    // release of the double click that started a report: the status bar lets pending
    // events run) is no choice.
    if (working_) return;
    Busy busy(working_);
    // Taken and cleared before anything runs, so that the double click applies to this click
    // alone.
    const bool dbl = doubleClick_;
    doubleClick_ = false;
    buttons_ = {};
    setMessage({});
    selected_ = node;
    // The root and numbers out of range leave all buttons hidden, and the form still has to be
    // told so.
    if (node <= 0 || node >= tree_.size()) {
        changed();
        return;
    }
    // Open and Delete act on reports, New and Drill Across on families. Other pairings match no
    // branch below and show no button; a double click on a matching node runs the command at once
    // instead of showing its button.
    const bool report = isReportNode(node);
    if (report && mode_ == ChooserMode::Open) {
        if (dbl) {
            cmdOpenRep();
        } else {
            buttons_.open = true;
            setMessage(QStringLiteral("Press 'Open Report' button"));
        }
    } else if (report && mode_ == ChooserMode::Delete) {
        if (dbl) {
            cmdDelRep();
        } else {
            buttons_.del = true;
            setMessage(QStringLiteral("Press 'Delete Report' button"));
        }
    } else if (!report && mode_ == ChooserMode::New) {
        if (dbl) {
            cmdNewRep();
        } else {
            buttons_.newRep = true;
            setMessage(QStringLiteral("Press 'New Report' button"));
        }
    } else if (!report && mode_ == ChooserMode::DrillAcross) {
        if (dbl) {
            cmdDARep();
        } else {
            buttons_.drill = true;
            setMessage(QStringLiteral("Press 'Drill Across Report' button"));
        }
    }
    changed();
}

void ReportChooser::nodeCollapsed(int node) {
    if (node >= 0 && node < tree_.size()) tree_.node(node).expanded = false;
    buttons_ = {};
    changed();
}

bool ReportChooser::cmdOpenRep() {
    const QString tag = selectedTag();
    if (tag.isEmpty()) return false;
    bool done = false;
    {
        // The inner block ends this guard before changed() runs, so a listener may click a node
        // again. When the command was started by a double click, nodeClick's own guard is still
        // up.
        Busy busy(working_);
        done = actions_.openReport(tag);
    }
    status({});
    hidden_ = true;
    changed();
    return done;
}

bool ReportChooser::cmdNewRep() {
    const QString tag = selectedTag();
    if (tag.isEmpty()) return false;
    bool done = false;
    {
        Busy busy(working_);
        done = actions_.newReport(tag);
    }
    hidden_ = true;
    changed();
    return done;
}

bool ReportChooser::cmdDARep() {
    const QString tag = selectedTag();
    if (tag.isEmpty()) return false;
    bool done = false;
    {
        Busy busy(working_);
        done = actions_.drillAcross(tag);
    }
    hidden_ = true;
    changed();
    return done;
}

// Unlike the other commands this one leaves the chooser visible, so further reports can be
// deleted. If the action refuses, tree, selection and buttons stay as they were.
bool ReportChooser::cmdDelRep() {
    const QString tag = selectedTag();
    if (tag.isEmpty()) return false;
    if (!actions_.deleteReport(tag)) return false;
    // Has to run while selected_ still holds the node, and before onTreeChanged makes the form
    // rebuild its view.
    tree_.remove(selected_);
    selected_ = -1;
    buttons_ = {};
    if (onTreeChanged) onTreeChanged();
    changed();
    return true;
}

}  // namespace vl::reports
