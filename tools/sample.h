#pragma once
// The sample warehouse: a small retail star schema with its metadata database and
// workgroup file, generated deterministically from a seed. Two families share the
// warehouse database RETAIL.MDB: "Retail Sales" (five dimensions) and "Store Inventory"
// (four), with group tables, the study dictionary and one study.
//
// generate() writes, in options.folder: VLMETA.MDB (metadata), NodalGrp.MDW (workgroup
// file with the installation's account) and RETAIL.MDB (the warehouse). Existing files
// of these names are replaced (kept with keepExisting). Throws vl::VlError when a file cannot be
// written.
//
// Every file is written under a temporary name in the folder and takes its own name only
// once complete, the metadata last: a generation that ends half-way (a crash, a full
// disk) never leaves a damaged file under a sample name, so the next start writes it
// anew. The files are their owner's only (mode 0600): the metadata's connection texts may
// carry passwords, the workgroup file holds password hashes.
#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <functional>

namespace vl::sample {

struct SampleOptions {
    QString folder;             // where the three files go
    int64_t factRows = 100000;  // rows of SALES_FACT (INVENTORY_FACT gets a quarter)
    uint64_t seed = 20240601;
    bool sideTables = true;  // group tables, STUDY_DICT and the study
    QString workgroupUser = QStringLiteral("admin");
    QString workgroupPassword;                     // the installation's workgroup account
    bool keepExisting = false;                     // leave files of the sample's names that exist
    std::function<void(const QString&)> progress;  // optional progress lines
    // Called with the path of the metadata database while it is still under its
    // temporary name (the sample reports' central report goes in there); a throw ends
    // the generation without a metadata database.
    std::function<void(const QString&)> completeMetadata;
};

inline constexpr const char* kMetadataFile = "VLMETA.MDB";
inline constexpr const char* kWorkgroupFile = "NodalGrp.MDW";
inline constexpr const char* kWarehouseFile = "RETAIL.MDB";
inline const QString kSalesFamily = QStringLiteral("Retail Sales");
inline const QString kInventoryFamily = QStringLiteral("Store Inventory");

void generate(const SampleOptions& options);

// The warehouse tables (dimensions, facts, indexes and, with sideTables, the group
// tables, STUDY_DICT and the study) written into an open database: a SQLite file or a
// PostgreSQL database. Identifiers are created as the program's SQL names them.
void fillWarehouse(QSqlDatabase& db, const SampleOptions& options);

// Where the metadata's Database row points the families.
struct WarehouseLocation {
    QString dbType = QStringLiteral("ACCESS");
    QString dbConn;  // "ACCESS": the folder; otherwise the connection data
    QString dbDesc = QString::fromLatin1(kWarehouseFile);
};

// Writes the metadata database at `path` (replacing a file there once complete).
void writeMetadata(const QString& path, const WarehouseLocation& where);
// Writes a metadata database with its tables and no family at `path`, which must not
// exist. Throws VlError when it cannot be written.
void writeEmptyMetadata(const QString& path);

// The start-up helper: when the configured metadata database does not exist and the
// settings are the defaults (metadata path and workgroup file in the application
// folder), creates the sample in the application folder (files already there are kept;
// `completeMetadata` as in SampleOptions). Returns true when it did.
bool createSampleIfMissing(const QString& applicationFolder, const QString& metadataPath,
                           const QString& systemDB, const QString& workgroupUser,
                           const QString& workgroupPassword,
                           const std::function<void(const QString&)>& completeMetadata = {});

}  // namespace vl::sample
