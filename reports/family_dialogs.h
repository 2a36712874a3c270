#pragma once
// The logic of the two family dialogs of the main window, without a window:
//
// NewFamilyLogic ("New Family from Database"): the connection to a warehouse (a SQLite
// file, or host, port, database, user and password of a server), the fact table chosen
// from the warehouse's tables, and a preview of what describeFamily finds (dimensions
// with their keys, measures with their formats, the time dimension with its date field)
// that the user edits before it is written: the family name, the fact caption, a
// measure's format, a measure left out, the time dimension, its date field and format,
// a dimension joined by hand. ok() writes the family through writeFamily. Problems are
// kept for the dialog to show; nothing is written while there are any.
//
// CheckFamilyLogic ("Check Family"): the families of the metadata database, one chosen
// (the current family by default), and the check's findings, one line each with the
// row and column of the metadata database to change.
//
// Passwords are used for the connection they are typed for and never kept: the
// password box is emptied by every connect.
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/settings.h"
#include "engine/engine.h"
#include "metadata/family_catalog.h"
#include "metadata/family_check.h"
#include "metadata/family_describe.h"
#include "metadata/meta_handler.h"
#include "ui/interaction.h"

namespace vl::reports {

struct FamilyDialogEnv {
    engine::Engine& engine;
    const InstallationSettings& install;  // the workgroup account of the workspace
    Interaction& ui;                      // questions and the file chooser
    MetaHandler& meta;                    // opens the metadata database
    QString metadataPath;                 // the metadata database's file
};

class NewFamilyLogic {
  public:
    explicit NewFamilyLogic(FamilyDialogEnv env);
    ~NewFamilyLogic();

    // ---- The connection ----
    // The database types the dialog offers, the embedded engine's "ACCESS" first.
    static QStringList databaseTypes();
    QString databaseType = QStringLiteral("ACCESS");
    QString file;  // "ACCESS": the SQLite file
    QString host, port, database, user, password;
    QString moreConnectionData;  // further key=value pairs (sslmode=..., DSN=..., DRIVER=...)
    bool fileDatabase() const;
    // The connection data the Database row keeps: never a user or a password.
    QString connectionData() const;
    // The file chooser for the SQLite file; true when one was chosen.
    bool browse();
    // Connects with the boxes' values and reads the warehouse's catalogue; the password
    // box is emptied either way. False with the reason in problems().
    bool connect();
    bool connected() const { return db_ != nullptr; }
    // The warehouse's tables a fact table can be chosen from (side tables left out).
    QStringList tables() const;

    // ---- The family ----
    // Chooses the fact table and describes the family from the catalogue. A family name
    // not yet typed becomes the fact table's caption.
    void chooseFact(const QString& table);
    const QString& factTable() const { return request_.factTable; }
    QString familyName;
    QString databaseName;  // empty: from the file or database name
    void setFactCaption(const QString& caption) { factCaption_ = caption; }
    QString factCaption() const;
    // A dimension joined by hand (fact key named otherwise than the dimension's key).
    void joinDimension(const QString& table, const QString& factKey, const QString& dimensionKey);
    // The columns of a table of the warehouse, in table order.
    QStringList columnsOf(const QString& table) const;

    struct Measure {
        QString name, format;
        bool used = true;
    };
    // Every measure found, with the user's formats and choices.
    std::vector<Measure> measures() const;
    void setMeasureFormat(const QString& measure, const QString& format);
    void setMeasureUsed(const QString& measure, bool used);

    // The dimensions found (table, fact key, dimension key, how it was found).
    std::vector<catalog::DescribedDimension> dimensions() const;
    // The dimensions with a date column, any of which can be the time dimension.
    QStringList timeDimensionChoices() const;
    // Empty: the one found from the date columns.
    void setTimeDimension(const QString& table);
    QString timeDimension() const;
    QStringList dateFieldChoices() const;
    void setDateField(const QString& field) { dateField_ = field; }
    QString dateField() const;
    void setDateFormat(const QString& format) { dateFormat_ = format; }
    QString dateFormat() const;

    // What is in the way of writing (empty: OK writes), and what was left out and why.
    QStringList problems() const;
    QStringList notes() const;
    // The family as OK would write it; nothing while there are problems.
    std::optional<catalog::FamilyDescription> description() const;

    // OK: writes the family (asking before it replaces a family of the same name). True
    // when written; the dialog then closes and the family can be opened.
    bool ok();
    // The family written by ok(); empty before.
    const QString& written() const { return written_; }
    // Cancel, and the end of the dialog: the warehouse connection is closed.
    void close();

  private:
    void describe();

    FamilyDialogEnv env_;
    std::unique_ptr<engine::Workspace> workspace_;
    std::unique_ptr<engine::Database> db_;
    catalog::Catalog catalog_;
    catalog::FamilyRequest request_;
    catalog::DescribeOutcome outcome_;
    QStringList connectionProblems_;
    QStringList writeProblems_;
    std::map<QString, QString> formats_;  // upper-cased measure -> the user's format
    std::map<QString, bool> used_;        // upper-cased measure -> false when left out
    std::optional<QString> factCaption_, dateField_, dateFormat_;
    QString written_;
};

// The connection of the family whose report is open: its read-only session (every query
// of the check) and its write connection (whether the login may create tables).
struct OpenWarehouse {
    engine::Database* read = nullptr;
    engine::Database* write = nullptr;
};

class CheckFamilyLogic {
  public:
    // `currentWarehouse`: the open warehouse of the family whose report is open, with
    // that family's name (a check of it uses that connection). `askLogin` asks the user
    // name and password of a server family (false: cancelled).
    CheckFamilyLogic(
        FamilyDialogEnv env, QString currentFamily, std::function<OpenWarehouse()> currentWarehouse,
        std::function<bool(const QString& family, QString& user, QString& password)> askLogin);
    ~CheckFamilyLogic();

    // The families of the metadata database; the chosen one is the current family, or
    // the first.
    void load();
    QStringList families;
    QString family;
    // Checks the chosen family. True when it is sound.
    bool check();
    // The findings of the last check, one line each, and its last line.
    const QStringList& lines() const { return lines_; }
    bool sound() const { return sound_; }
    bool checked() const { return checked_; }

  private:
    FamilyDialogEnv env_;
    QString currentFamily_;
    std::function<OpenWarehouse()> currentWarehouse_;
    std::function<bool(const QString&, QString&, QString&)> askLogin_;
    QStringList lines_;
    bool sound_ = false;
    bool checked_ = false;
};

}  // namespace vl::reports
