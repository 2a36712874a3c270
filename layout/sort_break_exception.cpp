/*
 * Carries out the commands for sorting, break rows and exceptions on the selected report column,
 * and holds the rules behind the exception form. Each command runs as a Procedure of steps: first
 * it finds the column, then it checks or asks, then it writes the setup rows and refreshes
 * headings and status. Sorts and break rows exclude each other, so setting one offers to remove
 * the other. Exception definitions travel as comma-separated text: ExceptnLogic loads one from the
 * grid, validates the edits and gives back new text, which the command stores in the selected
 * columns.
 */
#include "layout/sort_break_exception.h"

#include <QStringList>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/status_display.h"
#include "app/utility.h"
#include "layout/report_grid.h"

namespace vl::layout {

namespace {

const QString kSelectColumnFirst =
    QStringLiteral("Please select a spreadsheet column header first");

// Report columns start at grid column 4, which is shown as A, so 4 maps to 1.
QString letterOf(int gridCol) { return ColumnLetters(gridCol - 3); }

bool flagOn(const QString& field) { return field == QLatin1String("1"); }

void changedStatus(SortBreakEnv& env) {
    AppState& app = env.handler.app();
    // The flag is set in either case, but the request to run again appears only when there are
    // results that no longer match the definition.
    app.reportChanged = true;
    if (app.resultsPresent)
        env.status.DisplayStatusBar(env.bar, QStringLiteral("Report Changed "),
                                    QStringLiteral("Please re-run Report"));
}

void emptyStatus(SortBreakEnv& env) { env.status.DisplayStatusBar(env.bar, QString(), QString()); }

void headings(SortBreakEnv& env) { env.host.buildColLabels(true); }

void repaint(SortBreakEnv& env) {
    // The window may be null, in which case there is nothing to repaint.
    if (env.window) env.window->refreshWindow();
}

void busyDeleteBreakRows(SortBreakEnv& env) {
    env.busy.setBusy(true);
    DeleteBreakRows(env.grid);
    env.busy.setBusy(false);
}

// The first selected report column, or 0 after the "select a column" message.
int selectedColumn(SortBreakEnv& env) {
    if (!env.grid.ColumnSelect()) {
        env.handler.ui().msgBox(kSelectColumnFirst);
        return 0;
    }
    return env.grid.firstSelectedCol();
}

// Shared body of the ascending and descending commands, which differ in the names they record and
// in the order they store.
void sortCommand(SortBreakEnv& env, const QString& action, const QString& procedure,
                 const QString& order) {
    ErrorHandler& h = env.handler;
    ReportGrid& rg = env.grid;
    h.RecordAction(action);
    Procedure p(h, procedure, kModule);
    int c = 0;
    p.step([&] {
        c = selectedColumn(env);
        // Later steps use c without testing it again, so they count on leave() to end the
        // procedure when no column was selected.
        if (c == 0) p.leave();
    });
    // Break rows and a sort exclude each other.
    p.step([&] {
        for (int b = kFirstReportCol; b < rg.firstDataCol(); ++b) {
            // The first row header with a filler triggers the question. One Yes then clears the
            // fillers of all row headers, so the user is not asked again for the next one.
            if (rg.GetBreakFiller(b).isEmpty()) continue;
            const Answer a = h.ui().msgBox(
                QStringLiteral("Sorting is incompatible with the Break Row specified in column ") +
                    letterOf(b) +
                    QStringLiteral(". Do you want to proceed by removing all Break Row "
                                   "specifications?"),
                Buttons::YesNo, Icon::Question);
            if (a != Answer::Yes) {
                p.leave();
                return;
            }
            for (int k = kFirstReportCol; k < rg.firstDataCol(); ++k)
                rg.SetBreakFiller(k, QString());
            headings(env);
            // The rows already in the grid must go as well; clearing the fillers changes only the
            // setup row.
            busyDeleteBreakRows(env);
            return;
        }
    });
    p.step([&] {
        // Choosing the order a column already has switches its sort off. In the other case every
        // report column is cleared before the new order is set, so at most one column carries a
        // sort afterwards.
        if (rg.GetSortPriority(c) == order) {
            rg.SetSortPriority(c, kSortNone);
        } else {
            for (int k = kFirstReportCol; k <= rg.lastReportCol(); ++k)
                rg.SetSortPriority(k, kSortNone);
            rg.SetSortPriority(c, order);
        }
        h.app().reportChanged = true;
    });
    p.step([&] {
        headings(env);
        emptyStatus(env);
        repaint(env);
    });
}

}  // namespace

bool isSorted(const QString& sortPriority) {
    // Any text other than kSortNone counts as sorted, not just the two explicit orders.
    return !sortPriority.isEmpty() && sortPriority != kSortNone;
}

// ---- Exception definition ----

QString ExceptionDef::toText() const {
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // Field order is the stored format that parse() reads back. With top 1, M "10", no bottom, no
    // flags and high values green the text is "1,10,0,,0,G,0,0".
    return QStringList{
        QString::number(top),       m,
        QString::number(bottom),    n,
        flag(restrictToExceptions), highGreen ? QStringLiteral("G") : QStringLiteral("R"),
        flag(restrictToNulls),      flag(omitNulls)}
        .join(QLatin1Char(','));
}

// Reads by position and tolerates short text: missing fields become empty, zero or off. For
// "1,10,0,,0,G,0,0" the comma after M is at index 4, so M is the 2 characters from index 2, and
// the rest splits into 6 fields beginning with bottom.
std::optional<ExceptionDef> ExceptionDef::parse(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    ExceptionDef d;
    // The option is a single digit, so M can begin at the fixed index 2, after the digit and its
    // comma.
    d.top = text.at(0).isDigit() ? text.at(0).digitValue() : 0;
    // M from the third character to the next ",".
    int pos = 2;
    int comma = text.indexOf(QLatin1Char(','), pos);
    d.m = pos < text.size() ? text.mid(pos, comma < 0 ? -1 : comma - pos) : QString();
    const QStringList rest =
        comma < 0 ? QStringList() : text.mid(comma + 1).split(QLatin1Char(','));
    const auto field = [&](int i) { return i < rest.size() ? rest.at(i) : QString(); };
    const QString b = field(0);
    d.bottom = !b.isEmpty() && b.at(0).isDigit() ? b.at(0).digitValue() : 0;
    d.n = field(1);
    d.restrictToExceptions = flagOn(field(2));
    // Six fields after M mean the text has the two null settings at its end. A shorter text stops
    // at the colour letter, so there the last character decides the colour.
    if (rest.size() >= 6) {
        d.highGreen = field(3) == QLatin1String("G");
        d.restrictToNulls = flagOn(field(4));
        d.omitNulls = text.endsWith(QLatin1Char('1'));
    } else {
        d.highGreen = text.endsWith(QLatin1Char('G'));
    }
    return d;
}

// Blanks around the number are ignored, but the whole remaining text must be a number: "12%" and
// "1,000" give nothing, as does blank text.
std::optional<double> numericValue(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// ---- Exceptn ----

void ExceptnLogic::load(const QString& definition) {
    text1.clear();
    text2.clear();
    // Clears the results of an earlier use, so that a reloaded form doesn't report an old
    // acceptance.
    closed_ = accepted_ = rerun_ = false;
    definition_.clear();
    const std::optional<ExceptionDef> d = ExceptionDef::parse(definition);
    if (!d) {
        topOption = bottomOption = 0;
        restrictToExceptions = restrictToNulls = omitNulls = false;
    } else {
        // Options outside 0 to 4 fall back to 0, meaning no condition on that side.
        topOption = d->top >= 0 && d->top <= 4 ? d->top : 0;
        bottomOption = d->bottom >= 0 && d->bottom <= 4 ? d->bottom : 0;
        if (d->top > 0) text1 = d->m;
        if (d->bottom > 0) text2 = d->n;
        // Anything but "0" in the fifth field checks the restriction.
        const QStringList f = definition.split(QLatin1Char(','));
        restrictToExceptions = f.size() > 4 ? f.at(4) != QLatin1String("0") : false;
        highGreen = d->highGreen;
        restrictToNulls = d->restrictToNulls;
        omitNulls = d->omitNulls;
    }
    // Keeps the settings as loaded, so that ok() can tell whether the user changed one of them.
    loadedRestrict_ = restrictToExceptions;
    loadedNulls_ = restrictToNulls;
    loadedOmit_ = omitNulls;
}

// Returns false so that ok() can show the message and stop in one statement.
bool ExceptnLogic::refuse(const QString& message) {
    handler_.ui().msgBox(message);
    return false;
}

// Validates the edits and, if they hold, builds the definition text. Each refusal returns false
// before definition_, rerun_ or closed_ is touched, so the user can correct the entry and try
// again.
bool ExceptnLogic::ok() {
    handler_.RecordAction(QStringLiteral("OK Exception Definition"));
    const int t = topOption;
    const int b = bottomOption;
    // With no condition and no null setting there is nothing to define, so the fixed no-exception
    // text is stored. M, N and the restriction setting are not looked at in this case.
    if (t == 0 && b == 0 && !restrictToNulls && !omitNulls) {
        definition_ = kNoExceptionText;
    } else {
        const std::optional<double> mv = numericValue(text1);
        const std::optional<double> nv = numericValue(text2);
        // Emptiness is tested before the numeric check so that a blank field gets its own message.
        // Options 1 to 3 need a number, while option 4 also accepts other text.
        if (t > 0 && text1.isEmpty()) return refuse(QStringLiteral("Please enter a value for M."));
        if (t >= 1 && t <= 3 && !mv)
            return refuse(QStringLiteral("Please enter a numeric value for M."));
        // A comma would split the stored definition into the wrong fields.
        if (t > 0 && text1.contains(QLatin1Char(',')))
            return refuse(QStringLiteral("M cannot contain a comma."));
        if (b > 0 && text2.isEmpty()) return refuse(QStringLiteral("Please enter a value for N."));
        if (b >= 1 && b <= 3 && !nv)
            return refuse(QStringLiteral("Please enter a numeric value for N."));
        if (b > 0 && text2.contains(QLatin1Char(',')))
            return refuse(QStringLiteral("N cannot contain a comma."));
        if ((t == 2 && b == 2) || (t == 3 && b == 3)) {
            // Reading mv and nv is allowed here because options 2 and 3 have already passed the
            // numeric check. 60 and 40 are accepted, 60 and 50 refused.
            if (*mv + *nv > 100) return refuse(QStringLiteral("M + N cannot be greater than 100."));
        }
        if (t == 4 && b == 4) {
            // Compares as numbers when both sides are numeric, otherwise as text. This matters for
            // 10 and 9: as numbers 10 is greater, as text "10" sorts before "9". Equal values are
            // refused.
            const bool greater = mv && nv ? *mv > *nv : QString::compare(text1, text2) > 0;
            if (!greater) return refuse(QStringLiteral("M must be greater than N."));
        }
        if (restrictToNulls && omitNulls)
            return refuse(QStringLiteral(
                "You cannot restrict the report to null values at the same time as omitting null "
                "values. Please turn one or both settings off."));
        ExceptionDef d;
        d.top = t;
        // Text left in the field of an option that is switched off is not stored.
        d.m = t > 0 ? text1 : QString();
        d.bottom = b;
        d.n = b > 0 ? text2 : QString();
        d.restrictToExceptions = restrictToExceptions;
        d.highGreen = highGreen;
        d.restrictToNulls = restrictToNulls;
        d.omitNulls = omitNulls;
        definition_ = d.toText();
    }
    app_.currentOperation = kSetExceptionOperation;
    // Only the three settings that decide which rows appear call for a new run. A change of M, N
    // or the colour alone leaves rerun_ false.
    rerun_ = restrictToExceptions != loadedRestrict_ || restrictToNulls != loadedNulls_ ||
             omitNulls != loadedOmit_;
    closed_ = accepted_ = true;
    return true;
}

// Leaves accepted_ false, which is what mnuException_Click tests before it writes anything to the
// grid.
void ExceptnLogic::cancel() {
    app_.currentOperation = kCancelExceptionOperation;
    rerun_ = false;
    accepted_ = false;
    closed_ = true;
}

// ---- Commands ----

void DeleteBreakRows(ReportGrid& grid) {
    grid::GridModel& m = grid.model();
    // Read once and then counted down with each deletion. If rows 74 and 75 are break rows and
    // last is 75, deleting 74 moves the second one up to 74 with last at 74; it is deleted in
    // turn, last becomes 73 and the loop ends.
    int last = m.lastUsedRow();
    for (int r = row::kFirstResult; r <= last;) {
        if (m.text(1, r) == kBreakMark) {
            m.deleteRows(r, r);
            --last;  // the same row number is examined again
        } else {
            ++r;
        }
    }
}

void mnuSortAsc_Click(SortBreakEnv& env) {
    sortCommand(env, QStringLiteral("Sort Ascending"), QStringLiteral("mnuSortAsc_Click"),
                kSortAscending);
}

void mnuSortDesc_Click(SortBreakEnv& env) {
    sortCommand(env, QStringLiteral("Sort Descending"), QStringLiteral("mnuSortDesc_Click"),
                kSortDescending);
}

void mnuRemoveSort_Click(SortBreakEnv& env) {
    ErrorHandler& h = env.handler;
    ReportGrid& rg = env.grid;
    h.RecordAction(QStringLiteral("Remove Sort"));
    Procedure p(h, QStringLiteral("mnuRemoveSort_Click"), kModule);
    int c = 0;
    p.step([&] {
        c = selectedColumn(env);
        if (c == 0) p.leave();
    });
    p.step([&] {
        const QString s = rg.GetSortPriority(c);
        // Narrower than isSorted(): only the two explicit orders can be removed here, and any
        // other text brings up the message.
        if (s == kSortAscending || s == kSortDescending) {
            rg.SetSortPriority(c, kSortNone);
            h.app().reportChanged = true;
        } else {
            h.ui().msgBox(QStringLiteral(
                "Please select an explicitly sorted column for this command to make sense."));
        }
    });
    p.step([&] {
        // This step has no condition, so headings and status are refreshed after the message as
        // well.
        headings(env);
        emptyStatus(env);
        repaint(env);
    });
}

// Puts a break on the selected row header. The steps check the column, offer to remove a sort, ask
// for the label, replace an old break and store the new one. A report run, if one is needed, comes
// last.
void mnuBreak_Click(SortBreakEnv& env) {
    ErrorHandler& h = env.handler;
    ReportGrid& rg = env.grid;
    h.RecordAction(QStringLiteral("Break Row"));
    Procedure p(h, QStringLiteral("mnuBreak_Click"), kModule);
    int c = 0;
    bool rerun = false;
    p.step([&] {
        c = selectedColumn(env);
        if (c == 0) p.leave();
    });
    // Refusals come before anything is changed.
    p.step([&] {
        const int a = rg.attributeCount();
        if (a == 1) {
            h.ui().msgBox(QStringLiteral(
                "It only makes sense to define a break row when there are two or more row "
                "headers. With only one row header you would get a break row after every row."));
            p.leave();
        } else if (c + 1 == kFirstReportCol + a) {
            // With 3 row headers in grid columns 4 to 6, selecting column 6 gives 6 + 1 = 4 + 3
            // and is refused.
            h.ui().msgBox(QStringLiteral(
                "You are asking for a break row to be defined on the rightmost row heading "
                "column. This would result in a break row on every line. Try setting the break "
                "row on one of the columns to the left."));
            p.leave();
        } else if (c >= rg.firstDataCol()) {
            h.ui().msgBox(
                QStringLiteral("Break rows can only be defined on a row heading column."));
            p.leave();
        }
    });
    // A sort anywhere in the report excludes break rows.
    p.step([&] {
        for (int k = kFirstReportCol; k <= rg.lastReportCol(); ++k) {
            // The search ends at the first sorted column it finds; sortCommand clears the other
            // columns whenever it sets an order.
            if (!isSorted(rg.GetSortPriority(k))) continue;
            const Answer ans = h.ui().msgBox(
                QStringLiteral("Break rows are incompatible with the user specified sort in "
                               "column ") +
                    letterOf(k) +
                    QStringLiteral(". Do you want to proceed by removing the sort specification? "
                                   "This will also cause the report to be run."),
                Buttons::YesNo, Icon::Question);
            if (ans != Answer::Yes) {
                p.leave();
                return;
            }
            rg.SetSortPriority(k, kSortNone);
            // The run is only noted here. Starting it now would use a setup that doesn't have the
            // new label yet.
            rerun = true;
            return;
        }
    });
    QString label;
    p.step([&] {
        // The current label is offered for editing, and the default only when the column has no
        // break. The same value later tells whether there is a break to clear.
        const QString old = rg.GetBreakFiller(c);
        const std::optional<QString> typed = h.ui().inputBox(
            QStringLiteral("Type the label to appear in the break row for this column. Use * as "
                           "template for break value."),
            QString(), old.isEmpty() ? kDefaultBreakFiller : old);
        if (!typed) {
            // Cancelled: the break keeps its old label.
            p.leave();
            return;
        }
        label = *typed;
        if (label.isEmpty()) {
            const Answer ans = h.ui().msgBox(
                QStringLiteral("You supplied a blank label (which is OK). Do you mean to remove "
                               "Break Rows?"),
                Buttons::YesNo, Icon::Question);
            if (ans == Answer::Yes) {
                // Called only when there is a break, since mnuClearBreak_Click answers a column
                // without one with a message. It finds its column from the selection again, so the
                // selection must still be the one this command started with.
                if (!old.isEmpty()) mnuClearBreak_Click(env);
                p.leave();
                return;
            }
            // An empty filler means "no break": a blank keeps the break with a blank label.
            label = QStringLiteral(" ");
        }
        // Replacing a label clears the old break first, which also deletes the break rows that
        // still show the old label.
        if (!old.isEmpty()) mnuClearBreak_Click(env);
    });
    p.step([&] {
        rg.SetBreakFiller(c, label);
        changedStatus(env);
        headings(env);
    });
    p.step([&] {
        // By now the sort is gone and the label is stored, so the run sees both changes.
        if (rerun) env.host.runReport();
    });
}

void mnuClearBreak_Click(SortBreakEnv& env) {
    ErrorHandler& h = env.handler;
    ReportGrid& rg = env.grid;
    h.RecordAction(QStringLiteral("Clear Break Row"));
    Procedure p(h, QStringLiteral("mnuClearBreak_Click"), kModule);
    int c = 0;
    p.step([&] {
        c = selectedColumn(env);
        if (c == 0) p.leave();
    });
    p.step([&] {
        // An empty filler is how the setup says "no break". A label of one blank still counts as a
        // break and can be cleared.
        if (rg.GetBreakFiller(c).isEmpty()) {
            h.ui().msgBox(
                QStringLiteral("Please select a column on which a break has been defined."));
            p.leave();
            return;
        }
        rg.SetBreakFiller(c, QString());
        changedStatus(env);
        headings(env);
        // Deletes every marked break row in the results, whichever column it belongs to.
        busyDeleteBreakRows(env);
    });
}

void mnuException_Click(SortBreakEnv& env) {
    ErrorHandler& h = env.handler;
    ReportGrid& rg = env.grid;
    h.RecordAction(QStringLiteral("Define Exceptions"));
    Procedure p(h, QStringLiteral("mnuException_Click"), kModule);
    int c = 0;
    p.step([&] {
        c = selectedColumn(env);
        if (c == 0) p.leave();
    });
    // Declared outside the steps because the next step still reads the logic's results after the
    // form has closed.
    std::unique_ptr<ExceptnForm> form;
    p.step([&] {
        // Without a window the plain form is created here, so the command works in both cases.
        form = env.window ? env.window->makeExceptnForm(h, h.app())
                          : std::make_unique<ExceptnForm>(h, h.app());
        // The definition must be loaded before showLogic() and before the form opens. It comes
        // from the first selected column, even when several are selected.
        form->logic().load(rg.GetException(c));
        form->showLogic();
        h.ui().showForm(*form);
        if (!form->logic().accepted()) p.leave();
    });
    p.step([&] {
        const ExceptnLogic& l = form->logic();
        // The accepted text goes to every column of the selection, replacing whatever definitions
        // the others had.
        for (int k = rg.firstSelectedCol(); k <= rg.lastSelectedCol(); ++k)
            rg.SetException(k, l.definition());
        // The set of rows changes: results would disagree with the definition.
        if (l.rerunReport()) rg.DeleteAllRows();
        headings(env);
    });
    p.step([&] {
        h.app().reportChanged = true;
        // changedStatus() asks for a new run, which makes sense only when results exist; otherwise
        // the status line is cleared.
        if (h.app().resultsPresent)
            changedStatus(env);
        else
            emptyStatus(env);
        repaint(env);
    });
}

// Connects the six menu names to their commands and returns how many attach() accepted, 6 when all
// were. The handlers keep a pointer to env, so env must outlive every attached command.
int attachSortBreakExceptionCommands(const AttachFn& attach, SortBreakEnv& env) {
    SortBreakEnv* e = &env;
    int n = 0;
    n += attach(QStringLiteral("mnuSortAsc"), [e] { mnuSortAsc_Click(*e); }) ? 1 : 0;
    n += attach(QStringLiteral("mnuSortDesc"), [e] { mnuSortDesc_Click(*e); }) ? 1 : 0;
    n += attach(QStringLiteral("mnuRemoveSort"), [e] { mnuRemoveSort_Click(*e); }) ? 1 : 0;
    n += attach(QStringLiteral("mnuBreak"), [e] { mnuBreak_Click(*e); }) ? 1 : 0;
    n += attach(QStringLiteral("mnuClearBreak"), [e] { mnuClearBreak_Click(*e); }) ? 1 : 0;
    n += attach(QStringLiteral("mnuException"), [e] { mnuException_Click(*e); }) ? 1 : 0;
    return n;
}

}  // namespace vl::layout
