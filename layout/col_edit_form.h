#pragma once
// The heading editor's window ("Column Heading Editor"): the multi-line box ColText and the
// buttons OKButton and CancelButton over ColEditLogic (layout/headings.h).
#include "layout/headings.h"

class QWidget;

namespace vl::layout {

class QtColEditForm : public ColEditForm {
public:
    QtColEditForm(ReportGrid& grid, ErrorHandler& handler, QWidget* parent = nullptr)
        : ColEditForm(grid, handler), parent_(parent) {}
    // Shows the dialog modally at (left, top) twips; 1 when OK was pressed.
    int exec() override;

private:
    QWidget* parent_;
};

}  // namespace vl::layout
