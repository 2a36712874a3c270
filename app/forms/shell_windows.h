#pragma once
// The two read-only text windows of the application shell: "ShowTime" ("Execution
// Timing") showing the timing text, and "SQLform" ("Most Recent SQL") showing the report
// SQL prepared by prepareSqlWindowText. Each shows modally and closes with OK.
#include <QDialog>
#include <QPlainTextEdit>

#include "app/statement_log.h"
#include "app/utility.h"
#include "ui/interaction.h"

namespace vl {

class ShowTimeForm : public QDialog, public NamedForm {
  public:
    ShowTimeForm(const TaskTimer& timer, QWidget* parent = nullptr);
    QString formName() const override { return QStringLiteral("ShowTime"); }
    // Fills the box with the timing text so far, then shows the window.
    int exec() override;
    // Fills the box without showing the window.
    void load();
    QPlainTextEdit* box() const { return box_; }

  private:
    const TaskTimer& timer_;
    QPlainTextEdit* box_;
};

class SqlForm : public QDialog, public NamedForm {
  public:
    // `reportSQL` is the report SQL text kept by the program (brackets are removed from
    // it on activation). `sent` (when given) holds the statements the last run sent: the
    // window shows them below the report SQL, each with its time and rows.
    SqlForm(QString& reportSQL, QWidget* parent = nullptr, const StatementLog* sent = nullptr);
    QString formName() const override { return QStringLiteral("SQLform"); }
    int exec() override;
    void load();
    QPlainTextEdit* box() const { return box_; }

  private:
    QString& reportSQL_;
    const StatementLog* sent_;
    QPlainTextEdit* box_;
};

}  // namespace vl
