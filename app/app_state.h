#pragma once
// The process-wide state of one program run that many subsystems read: the current
// operation, the operation flags the error handler consults, the names of the family
// and report in use, and the display flags. It is one plain object owned by the
// program's entry and passed by reference to the code that needs it.
#include <QString>
#include <QStringList>

namespace vl {

// The five command states.
namespace cmdstate {
inline const QString kClose = QStringLiteral("CLOSE REPORT");
inline const QString kOpen = QStringLiteral("OPEN REPORT");
inline const QString kSomeColumns = QStringLiteral("SOME COLUMNS REPORT");
inline const QString kRun = QStringLiteral("RUN REPORT");
inline const QString kRunning = QStringLiteral("RUNNING REPORT");
}  // namespace cmdstate

// Operation flags read by the central error handler.
struct OperationFlags {
    bool reportRunning = false;
    bool reportOpening = false;
    bool reportClosing = false;
    bool batchRunning = false;
    bool suppressNextError = false;
};

struct AppState {
    QString currentOperation;
    QString familyName;
    QString reportName;
    QString drillDownReportName;
    QString applicationFolder;  // folder of the program file (or the user's data folder)
    QString programFileName;
    QString programFolder;  // folder of the program file (help page, installed files)

    bool startup = false;
    bool printerAvailable = true;
    bool reportExpanded = false;
    bool resultsPresent = false;
    bool reportChanged = false;
    bool reportIsNew = false;
    bool drillAcrossAllowed = true;
    bool columnSortApplied = false;  // result rows were re-sorted by a column sort
    QString reportAreaMode = QStringLiteral("Half");
    QString columnStatusWord = QStringLiteral("full");
    QString reportStorageKind = QStringLiteral("Q");
    QString commandState = cmdstate::kClose;

    // The database in use, for SQL dialect choices and the diagnostic log.
    QString databaseType = QStringLiteral("ACCESS");
    QString databaseDescription;
    QString connectionData;  // may hold a password: show only through redactSecrets()
                             // (app/redact.h)

    QChar likeWildcard = QLatin1Char('*');
    QStringList dayNames;  // the 28 day names RemoveDay tries, in order

    OperationFlags flags;
};

// The day-name table: entries 1 to 28 in the order RemoveDay tries them.
QStringList standardDayNames();

}  // namespace vl
