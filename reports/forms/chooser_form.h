#pragma once
// The report chooser's window (form "frmOpenRep"): the Viewing Order frame with "By
// Report" and "By Family", the tree of families and reports, the four buttons on the
// same spot (the mode's own always in view, working once a node is chosen), Cancel, and a
// note naming the report files that could not be listed. All of its
// logic is the ReportChooser's; the form shows the logic's tree and forwards clicks.
// exec() shows it modally until a button finishes its work or the window is closed.
#include <QDialog>

#include "reports/chooser.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTreeView;
class QGroupBox;

namespace vl::reports {

class ChooserQtForm : public QDialog, public ChooserForm {
  public:
    explicit ChooserQtForm(ReportChooser& chooser, QWidget* parent = nullptr);

    ReportChooser& chooser() override { return chooser_; }
    // Shown at the size and place it had when it last closed (a window setting); the
    // user resizes it with its edges or its size grip.
    int exec() override;
    void done(int result) override;

    QTreeView* tree() const { return view_; }
    // The tree item of a chooser node (for tests).
    QModelIndex indexOf(int node) const;

  private:
    void rebuild();
    void refreshState();
    int nodeOf(const QModelIndex& index) const;

    ReportChooser& chooser_;
    QGroupBox* frame_;
    QRadioButton* byReport_;
    QRadioButton* byFamily_;
    QTreeView* view_;
    QStandardItemModel* model_;
    QPushButton* open_;
    QPushButton* newRep_;
    QPushButton* del_;
    QPushButton* drill_;
    QPushButton* cancel_;
    QLabel* note_;
};

}  // namespace vl::reports
