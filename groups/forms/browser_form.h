#pragma once
// The dimension browser window (form "Browser", caption "Browser", opened maximised). It
// shows the state of a BrowserLogic and forwards every event to it: the list
// DimensionList under the caption LegendLabel, the tab strip SSTab1 (FIELDS, GROUPS,
// TABLES), one field box per browsed field (NameBox, Constraint, Attribute), the grid
// Spread1 of Show Table, the status bar and the menus (mnuExit, mnuShowTable,
// mnuHideTable, mnuDelete, mnuDeleteGroupCluster, mnuCreateVariable,
// mnuCreateGroupCluster, mnuCreateStudy). BrowseButton and "Return to Report" close it.
// An error that leaves a handler has been through the error protocol already; the form
// then just shows the state as it is.
#include <QDialog>

#include <functional>
#include <vector>

#include "groups/browser_logic.h"
#include "ui/interaction.h"

class QAction;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabBar;

namespace vl::grid {
class GridView;
}

namespace vl {

class BrowserForm : public QDialog, public NamedForm {
  public:
    // Loads the browser for `dimension` (Form_Load). The logic must outlive the form.
    BrowserForm(BrowserLogic& logic, int dimension, QWidget* parent = nullptr);
    QString formName() const override { return QStringLiteral("Browser"); }
    int exec() override;

    BrowserLogic& logic() { return logic_; }
    QAction* action(const QString& name) const;
    QListWidget* dimensionList() const { return list_; }
    grid::GridView* spread() const { return spread_; }
    // Re-reads the logic's state into the widgets.
    void refresh();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    struct BoxWidgets {
        QLineEdit* name;
        QPlainTextEdit* constraint;
        QListWidget* values;
    };
    void run(const std::function<void()>& fn);
    void rebuildBoxes();
    void arrange();

    BrowserLogic& logic_;
    QLabel* legend_;
    QListWidget* list_;
    QPushButton* browse_;
    QTabBar* tabs_;
    QWidget* boxArea_;
    grid::GridView* spread_;
    QStatusBar* status_;
    std::vector<BoxWidgets> boxes_;
    std::vector<QAction*> actions_;
    int shownRevision_ = -1;
    bool refreshing_ = false;
};

// The browse button of the main window's dimension panels (DisplayServices::browse):
// loads the browser for the dimension, shows it modally through `ui`, then calls
// `afterClose` (StarDimTabs of the panel).
std::function<void(int)> makeBrowseHandler(BrowserServices services, Interaction& ui,
                                           std::function<void(int)> afterClose);

}  // namespace vl
