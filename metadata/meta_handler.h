#pragma once
// Module MetaHandler: the metadata workspace, the metadata database at the "Metadata
// Path" setting, its validation, and the reading of one family into the family model.
// The metadata database is opened for each read and closed right after; it is only read
// here (nothing is ever written to it by this module).
//
// Failures go through the error protocol under each procedure's name and module
// "MetaHandler": a function then returns its failure value (false, nullptr, empty
// model) when the handler leaves it, or the handler's abort error climbs to the caller.
#include <QString>

#include <memory>
#include <vector>

#include "app/app_state.h"
#include "app/error_handler.h"
#include "app/registry_setup.h"
#include "app/settings.h"
#include "connection/login.h"
#include "engine/engine.h"
#include "metadata/family_model.h"

namespace vl {

// What the report grid and the main window take from a family read (the family display
// is built later by the main window; tests record the calls).
class FamilyDisplay {
  public:
    virtual ~FamilyDisplay() = default;
    // The family name into the report setup area (column 2, row 6, "Family:").
    virtual void setReportFamily(const QString& familyName) = 0;
    // The legend of the fact panel (FactTableCaption).
    virtual void setFactCaption(const QString& caption) = 0;
    // drawschema: the star diagram and dimension panels of the model's family.
    virtual void drawschema(const FamilyModel& model, int dimensionCount, bool create,
                            int panel) = 0;
};

class MetaHandler : public FamilyDatabaseInfo {
  public:
    MetaHandler(engine::Engine& engine, ErrorHandler& handler, AppState& app,
                const Settings& settings, const InstallationSettings& install);
    ~MetaHandler() override;

    // Creates the metadata workspace "META" with the workgroup account. False when it
    // failed and the error handler left it.
    bool OpenMetaWkSpc();
    // Opens the metadata database at `path` (shared, writable). A missing file is an
    // error ("Could not find file"); no file is ever created. nullptr on failure.
    std::unique_ptr<engine::Database> OpenMetaDB(const QString& path);
    // The table definitions of an open metadata database, refreshed.
    std::vector<engine::TableDef> OpenMetaTables(engine::Database& db);
    static bool IsOrdinaryMetaTable(const engine::TableDef& table);
    // True when the metadata database has the tables Fam (with a row), Tbl, Fld and
    // Database. False when it cannot be opened or read.
    bool ValidateMetaDB();
    // A metadata database without any family passes ValidateMetaDB (for the command that
    // writes the first family into it).
    void acceptNoFamilies(bool accept) { acceptNoFamilies_ = accept; }
    // Database type, connection data and description of the current family
    // (app.familyName) into the application state. Without a Database row: the message
    // "Family <name> does not have a defined database!" (not in batch runs) and the
    // login-failure error "No Database Defined". True when the values were read.
    bool GetMeta_DBInfo() override;
    // Reads the current family into the model (which stays empty for an unknown family).
    // False when the read failed (reported; a family beyond the model's capacities is one):
    // the model is then emptied.
    bool IG_Orlin1_ReadFamily(FamilyModel& model, DateFieldTable& dateFields,
                              FamilyDisplay* display);

    engine::Engine& engine() { return engine_; }
    ErrorHandler& handler() { return handler_; }

  private:
    engine::Engine& engine_;
    ErrorHandler& handler_;
    AppState& app_;
    const Settings& settings_;
    const InstallationSettings& install_;
    std::unique_ptr<engine::Workspace> workspace_;
    bool acceptNoFamilies_ = false;
};

// The metadata steps of the settings set-up and of the Options command (app/registry_setup.h)
// over a MetaHandler: the workgroup file, the metadata workspace and the validation.
class MetaStartup : public MetadataStartup {
  public:
    explicit MetaStartup(MetaHandler& meta) : meta_(meta) {}
    void useWorkgroupFile(const QString& systemDB) override;
    void OpenMetaWkSpc() override;
    bool ValidateMetaDB() override;

  private:
    MetaHandler& meta_;
};

}  // namespace vl
