/*
 * Holds the window's commands as one ordered list and answers how a command state treats each of
 * them. Small builder functions turn names, a caption and a five-letter rule string into a
 * CommandSpec, and buildTable strings the results together. The list is built on the first call of
 * commandTable and stays unchanged afterwards. ruleFor joins the two halves: it turns the state
 * word into an index through stateIndex and reads the rule stored at that place. The order of the
 * lines matters, because menus, entries and buttons are created in it.
 */
#include "app/window/command_table.h"

#include "app/app_state.h"

namespace vl::window {

namespace {

// Rules written as five letters in the order RUNNING, OPEN, SOME COLUMNS, RUN, CLOSE:
// E enabled, D disabled, P printer available, - unchanged.
std::array<Rule, 5> rules(const char (&r)[6]) {
    // The parameter type takes exactly five letters and the closing zero, so a literal of another
    // length does not compile and the loop stays inside it. "DDPPD" becomes Disabled for RUNNING
    // and OPEN, IfPrinter for SOME COLUMNS and RUN, and Disabled for CLOSE.
    std::array<Rule, 5> out{};
    for (int i = 0; i < 5; ++i) {
        switch (r[i]) {
            case 'E':
                out[i] = Rule::Enabled;
                break;
            case 'D':
                out[i] = Rule::Disabled;
                break;
            case 'P':
                out[i] = Rule::IfPrinter;
                break;
            // Any character other than E, D and P lands here, not just the dash, so a mistyped
            // letter silently leaves the command as it is.
            default:
                out[i] = Rule::Unchanged;
                break;
        }
    }
    return out;
}

// The menu field stays empty because a top menu has no holder; its kind is what puts it into the
// menu bar.
CommandSpec menu(const char* name, const char* caption, const char (&r)[6]) {
    CommandSpec s;
    s.kind = CommandKind::Menu;
    s.name = name;
    s.caption = caption;
    s.rules = rules(r);
    return s;
}

// The menu is stored by name and looked up only when the actions are built, so menuName must match
// the name of a menu line placed earlier in the table.
CommandSpec entry(const char* menuName, const char* name, const char* caption, const char (&r)[6],
                  const char* shortcut = "") {
    CommandSpec s;
    s.kind = CommandKind::Entry;
    s.menu = menuName;
    s.name = name;
    s.caption = caption;
    s.shortcut = shortcut;
    s.rules = rules(r);
    return s;
}

// The name stays empty, so findCommand cannot return a separator and no handler can be attached to
// one.
CommandSpec separator(const char* menuName) {
    CommandSpec s;
    s.kind = CommandKind::Separator;
    s.menu = menuName;
    return s;
}

CommandSpec alwaysOff(const char* menuName, const char* name, const char* caption) {
    // The dashes only fill the rule argument: ruleFor answers false from the flag before it looks
    // at the rules.
    CommandSpec s = entry(menuName, name, caption, "-----");
    s.alwaysDisabled = true;
    return s;
}

CommandSpec neverShown(const char* menuName, const char* name, const char* caption) {
    // Hiding does not disable: no state changes the entry, it still gets an action, and attach
    // accepts a handler for it.
    CommandSpec s = entry(menuName, name, caption, "-----");
    s.hidden = true;
    return s;
}

std::vector<CommandSpec> buildTable() {
    // Column-editing commands of the Edit menu share one rule; so do the study commands.
    // While a report runs the window stays live: every command that would change the
    // report is off (their shortcuts too), and New and Open stay on to ask whether to
    // cancel the run first, as Close and Exit do.
    const char(&column)[6] = "DDEED";
    // On in the RUN state alone, while the column commands are already on in SOME COLUMNS.
    const char(&study)[6] = "DDDED";
    // The same letters as column, kept apart because this one is for the Aggregates, Sequences and
    // Comparisons menus; either can change without the other.
    const char(&functions)[6] = "DDEED";
    // Entries with this rule are not touched by a state switch. Under the three function menus the
    // switch acts on the menu itself instead.
    const char(&none)[6] = "-----";

    std::vector<CommandSpec> t;
    // The tool buttons belong to no menu and reach the toolbar in the order given here. "Run
    // Report" and the entry mnuCreateReport are two commands with the same rule: each needs its
    // own handler, and a change to one rule does not reach the other. The same holds for "Chart"
    // and mnuChart.
    CommandSpec tool;
    tool.kind = CommandKind::ToolButton;
    tool.name = "Run Report";
    tool.caption = "Run Report";
    tool.rules = rules("DDEED");
    t.push_back(tool);
    // The chart of a report that has run.
    CommandSpec chartTool;
    chartTool.kind = CommandKind::ToolButton;
    chartTool.name = "Chart";
    chartTool.caption = "Chart";
    chartTool.rules = rules("DDDED");
    t.push_back(chartTool);

    // On in every state, because New, Open, Close and Exit below must stay within reach during a
    // run.
    t.push_back(menu("mnuFile", "&File", "EEEEE"));
    t.push_back(entry("mnuFile", "mnuNewReport", "&New Report", "EEEEE", "Ctrl+N"));
    // A new family opens as New Report opens one, replacing the open report after the
    // save question: enabled whenever New Report is, except while a run is on (New
    // Report then only asks whether to cancel it). The check only reads, but not while a
    // run holds the data connection.
    t.push_back(entry("mnuFile", "mnuNewFamily", "New &Family from Database...", "DEEEE"));
    t.push_back(entry("mnuFile", "mnuCheckFamily", "Chec&k Family...", "DEEEE"));
    // Names are compared with regard to case, so this command is found only as "mnuopen", just as
    // the minimum is found only as "mnumin".
    t.push_back(entry("mnuFile", "mnuopen", "&Open Report", "EEEEE", "Ctrl+O"));
    t.push_back(entry("mnuFile", "mnuClose", "&Close Report", "EEEED"));
    t.push_back(entry("mnuFile", "mnuSave", "&Save Report", "DDEED", "Ctrl+S"));
    t.push_back(entry("mnuFile", "mnuSaveAs", "Save Report &As", "DDEED"));
    // The exact mirror of Close Report: in each of the five states one of the two is on and the
    // other off.
    t.push_back(entry("mnuFile", "mnuSelDel", "&Delete Report", "DDDDE"));
    t.push_back(separator("mnuFile"));
    t.push_back(entry("mnuFile", "mnuSQL", "Show SQL", "DDDED"));
    t.push_back(entry("mnuFile", "mnuTiming", "Show Timing", "DDDED"));
    t.push_back(separator("mnuFile"));
    // The printer flag is read while a state is being applied, so through these rules a later
    // change of it reaches Print and Print Setup only with the next switch.
    t.push_back(entry("mnuFile", "mnuPrint", "Print", "DDPPD"));
    t.push_back(entry("mnuFile", "mnuSetup", "Print Setup", "DDPPD"));
    t.push_back(separator("mnuFile"));
    t.push_back(entry("mnuFile", "mnuDrillDown", "Drill Analysis", "DDEED", "F4"));
    t.push_back(entry("mnuFile", "mnuDrillAcross", "Drill Across", "DDEED", "F5"));
    t.push_back(entry("mnuFile", "mnuBatch", "Run &Batch", "DEEEE"));
    t.push_back(entry("mnuFile", "mnuCopyReport", "&Copy Report", "DDEED"));
    t.push_back(entry("mnuFile", "mnuChart", "C&hart", "DDDED"));
    t.push_back(entry("mnuFile", "mnuCreateReport", "Run &Report", "DDEED", "F2"));
    t.push_back(entry("mnuFile", "mnuClearAndRun", "Clear Rows and Run", "DDDED"));
    t.push_back(separator("mnuFile"));
    t.push_back(entry("mnuFile", "mnuExit", "E&xit", "EEEEE"));

    t.push_back(menu("mnuEdit", "&Edit", "DEEEE"));
    // attach refuses a handler for these three, and each state switch disables them again.
    t.push_back(alwaysOff("mnuEdit", "mnuCut", "Cu&t"));
    t.push_back(alwaysOff("mnuEdit", "mnuCopy", "&Copy"));
    t.push_back(alwaysOff("mnuEdit", "mnuPaste", "&Paste"));
    t.push_back(separator("mnuEdit"));
    t.push_back(entry("mnuEdit", "mnuTitle", "Report &Title", column));
    t.push_back(entry("mnuEdit", "mnuDelete", "&Delete Column", column, "Del"));
    t.push_back(entry("mnuEdit", "mnuHideColumn", "&Hide Column", column));
    t.push_back(entry("mnuEdit", "mnuFormat", "&Format Column Data", column));
    t.push_back(entry("mnuEdit", "mnuColEdit", "&Edit Column Heading", column));
    t.push_back(separator("mnuEdit"));
    t.push_back(entry("mnuEdit", "mnuSortDesc", "&Sort Descending", column));
    t.push_back(entry("mnuEdit", "mnuSortAsc", "Sort &Ascending", column));
    t.push_back(entry("mnuEdit", "mnuRemoveSort", "Remove Sort", column));
    t.push_back(entry("mnuEdit", "mnuBreak", "Set Break Rows", column));
    t.push_back(entry("mnuEdit", "mnuClearBreak", "Clear Break Rows", column));
    t.push_back(entry("mnuEdit", "mnuException", "Define E&xceptions", column));
    t.push_back(separator("mnuEdit"));
    t.push_back(entry("mnuEdit", "mnuDefineDrillDown", "Define D&rill Analysis", column));
    t.push_back(
        entry("mnuEdit", "mnuRemoveDDConstraints", "Remove Drill Analysis Constraints", column));
    t.push_back(separator("mnuEdit"));
    t.push_back(entry("mnuEdit", "mnuCreateStudyfromReport", "Create Study from Report", study));
    t.push_back(entry("mnuEdit", "mnuRemoveStudy", "Remove Study from Report", study));
    t.push_back(separator("mnuEdit"));
    t.push_back(entry("mnuEdit", "mnuOptions", "&Options", "DEEEE"));

    // The report area's layout as a command beside its Esc key.
    t.push_back(menu("mnuView", "&View", "EEEEE"));
    t.push_back(entry("mnuView", "mnuFullReport", "&Full Report", "EEEED"));

    t.push_back(menu("mnuAgg", "&Aggregates", functions));
    t.push_back(entry("mnuAgg", "mnuSum", "&Sum", none));
    t.push_back(entry("mnuAgg", "mnuCount", "&Count", none));
    t.push_back(entry("mnuAgg", "mnuCountDistinct", "Count Distinct", none));
    t.push_back(entry("mnuAgg", "mnuAvg", "&Avg", none));
    t.push_back(entry("mnuAgg", "mnumin", "Mi&n", none));
    t.push_back(entry("mnuAgg", "mnuMax", "Ma&x", none));
    t.push_back(entry("mnuAgg", "mnuAvgPeriodSum", "AvgPeriodSum", none));
    t.push_back(entry("mnuAgg", "mnuAvgPeriodCount", "AvgPeriodCount", none));
    t.push_back(neverShown("mnuAgg", "mnuAggNavigation", "Turn Off Aggregate Navigation"));

    t.push_back(menu("mnuSequences", "&Sequences", functions));
    t.push_back(entry("mnuSequences", "mnuRank", "&Rank", none));
    t.push_back(entry("mnuSequences", "mnuCume", "&Cume", none));
    t.push_back(entry("mnuSequences", "mnuMovingAvg", "Moving &Avg", none));
    t.push_back(entry("mnuSequences", "mnuMovingSum", "Moving &Sum", none));
    t.push_back(entry("mnuSequences", "mnuTertile", "&Tertiles", none));
    t.push_back(entry("mnuSequences", "mnuQuartile", "&Quartiles", none));
    t.push_back(entry("mnuSequences", "mnuValue", "&Value", none));
    t.push_back(alwaysOff("mnuSequences", "mnuReset", "Reset on Break"));

    t.push_back(menu("mnuComp", "&Comparisons", functions));
    t.push_back(entry("mnuComp", "mnuDiff", "&Difference of", none));
    t.push_back(entry("mnuComp", "mnuRatio", "&Ratio of", none));
    t.push_back(entry("mnuComp", "mnuIndex", "&Index of", none));
    t.push_back(entry("mnuComp", "mnuIndexDiff", "Index Difference of", none));
    t.push_back(entry("mnuComp", "mnuPercent", "&Percent of", none));
    t.push_back(entry("mnuComp", "mnuPercentDiff", "Percent Difference of", none));
    t.push_back(entry("mnuComp", "mnuShare", "&Share", none));
    t.push_back(entry("mnuComp", "mnuNoCompare", "&No Comparison", none));
    t.push_back(separator("mnuComp"));
    t.push_back(entry("mnuComp", "mnuReverse", "Re&verse Comparison", none));
    t.push_back(neverShown("mnuComp", "mnuOneYrGrowth", "One Yr Monthly &Growth"));

    // No state changes the Help menu or its entries, so under these rules they keep the enabled
    // state that a new action starts with, during a run too.
    t.push_back(menu("mnuHelp", "&Help", none));
    t.push_back(entry("mnuHelp", "mnuReportBug", "&Report a Bug", none));
    t.push_back(separator("mnuHelp"));
    t.push_back(entry("mnuHelp", "mnuHelpSearch", "&Search for Help On...", none, "F1"));
    t.push_back(entry("mnuHelp", "mnuBooksOnline", "&Books Online", none));
    t.push_back(separator("mnuHelp"));
    t.push_back(entry("mnuHelp", "mnuAbout", "&About Velmora...", none));
    return t;
}

}  // namespace

// The comparison is exact: a word in other letter case or with an added blank gives nothing. The
// index returned must agree with the letter order used by rules.
std::optional<StateIndex> stateIndex(const QString& w) {
    if (w == cmdstate::kRunning) return StateIndex::Running;
    if (w == cmdstate::kOpen) return StateIndex::Open;
    if (w == cmdstate::kSomeColumns) return StateIndex::SomeColumns;
    if (w == cmdstate::kRun) return StateIndex::Run;
    if (w == cmdstate::kClose) return StateIndex::Close;
    return std::nullopt;
}

const std::vector<CommandSpec>& commandTable() {
    // Built once, on the first call, and const from then on, so references to the table and
    // pointers from findCommand stay valid until the program ends.
    static const std::vector<CommandSpec> table = buildTable();
    return table;
}

const CommandSpec* findCommand(const QString& name) {
    // Separators have empty names; without this check an empty search would return the first of
    // them.
    if (name.isEmpty()) return nullptr;
    // The first match wins here, while the registry's hashes would keep the last one inserted, so
    // a name may stand in the table only once.
    for (const CommandSpec& s : commandTable())
        if (s.name == name) return &s;
    return nullptr;
}

std::optional<bool> ruleFor(const CommandSpec& spec, const QString& stateWord,
                            bool printerAvailable) {
    // Tested before the state word, so even an unknown word gives false for these commands.
    if (spec.alwaysDisabled) return false;
    const auto idx = stateIndex(stateWord);
    if (!idx) return std::nullopt;
    // For mnuPrint with "DDPPD", the RUN state has index 3, whose letter P returns
    // printerAvailable, while OPEN has index 1, whose letter D returns false.
    switch (spec.rules[static_cast<int>(*idx)]) {
        case Rule::Enabled:
            return true;
        case Rule::Disabled:
            return false;
        case Rule::IfPrinter:
            return printerAvailable;
        case Rule::Unchanged:
            return std::nullopt;
    }
    return std::nullopt;
}

bool isDrillOperation(const QString& op) {
    // The first test finds its words anywhere in the text, so "Drill Down 2" counts as a drill.
    // The second needs the whole text to match, so "Drill Across 2" does not.
    return op.contains(QStringLiteral("Drill Down")) || op == QStringLiteral("Drill Across");
}

}  // namespace vl::window
