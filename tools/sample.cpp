/*
 * Builds a demonstration retail warehouse with its companion files: a star schema of random but
 * repeatable rows, a workgroup file, and a metadata database that describes the two fact tables.
 * generate() decides which files are wanted, writeWhole() gives each its name only when finished,
 * and withSqlite() lends an open connection to the filling functions, which send their rows
 * through a Writer in multi-row inserts. fillWarehouse() can also be given a connection directly,
 * PostgreSQL included. The random values come from one seeded sequence, so the order of the draws
 * is part of the result.
 */
#include "tools/sample.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "app/errors.h"
#include "app/file_write.h"
#include "connection/star_schema.h"
#include "engine/engine.h"
#include "engine/workgroup.h"

namespace vl::sample {

namespace {

// A small deterministic generator (splitmix64): the same seed gives the same warehouse
// on every platform and library.
class Rng {
  public:
    explicit Rng(uint64_t seed) : s_(seed) {}
    // The state moves on by a fixed step, wrapping at 64 bits, and only the returned copy is
    // scrambled. Each call uses up one step, so a draw added or removed changes the values of the
    // draws behind it.
    uint64_t next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be at least 1, since zero would divide by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // Both ends are included: range(2, 25) asks below(24) and gives 2 to 25.
    int range(int lo, int hi) { return lo + below(hi - lo + 1); }
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2 to the 53rd, so
    // the result can be 0 but never 1.
    double unit() { return (next() >> 11) * (1.0 / 9007199254740992.0); }
    // Index in [0, n) with a skew towards small indexes (popular items).
    int skewed(int n) { return std::min(n - 1, static_cast<int>(n * unit() * unit())); }
    // The vector must not be empty. The result refers into it, so it must outlive the reference.
    template <class T>
    const T& pick(const std::vector<T>& v) {
        return v[below(static_cast<int>(v.size()))];
    }

  private:
    uint64_t s_;
};

// Rounds to whole cents, halves away from zero: 3.14159 becomes 3.14.
double money(double v) { return std::round(v * 100.0) / 100.0; }

// Turns a driver error into the program's own exception. As it never returns, the code behind each
// call may rely on the statement having worked.
[[noreturn]] void fail(const QString& what, const QSqlError& e) {
    throw VlError(errnum::kFileIo, what + ": " + e.text(), "velmora-sample");
}

bool isPostgres(const QSqlDatabase& db) { return db.driverName() == "QPSQL"; }

// Writes rows through one prepared multi-row INSERT per batch, in transactions.
class Writer {
  public:
    // Keeps a reference to the connection, which must outlive the writer. The backend is settled
    // once here; a driver other than PostgreSQL's is treated as SQLite.
    explicit Writer(QSqlDatabase& db) : db_(db), pg_(isPostgres(db)) {}

    // An SQL text of the program's flavour, translated for the backend.
    void exec(const QString& sql) {
        QSqlQuery q(db_);
        const QString text =
            engine::translateSql(sql, pg_ ? engine::Backend::PostgreSQL : engine::Backend::SQLite);
        // The message quotes the translated text, which is what the database was given.
        if (!q.exec(text)) fail("Cannot run " + text, q.lastError());
    }

    void begin() {
        if (!db_.transaction()) fail("Cannot begin a transaction", db_.lastError());
    }
    // Does not flush: rows still pending would be written after this transaction, so callers flush
    // first.
    void commit() {
        if (!db_.commit()) fail("Cannot commit", db_.lastError());
    }

    // Starts a table's rows; `columns` as the program names them.
    void startTable(const QString& table, const QStringList& columns) {
        table_ = table;
        columns_ = columns;
        // Rows still pending for the previous table are dropped here, so flush() must come before
        // a change of table.
        pending_.clear();
        // The prepared INSERT names the previous table and its columns and cannot be used again.
        prepared_.reset();
        preparedRows_ = 0;
    }
    // Takes one value per column, in the order given to startTable(). flush() binds by a running
    // position, so a row of another length would shift the values behind it. A full batch is sent
    // at once; the rest waits for an explicit flush().
    void row(std::vector<QVariant> values) {
        pending_.push_back(std::move(values));
        if (static_cast<int>(pending_.size()) == kBatch) flush();
    }
    void flush() {
        // An INSERT without rows is not valid SQL. This also lets callers flush after a row count
        // that the batch size divides evenly.
        if (pending_.empty()) return;
        const int n = static_cast<int>(pending_.size());
        // The statement is prepared again only when the number of rows changes. The 1095 days of
        // PERIOD take two prepares: one serves five batches of 200, the other the last 95 rows.
        if (!prepared_ || preparedRows_ != n) {
            QString sql = "INSERT INTO " + quote(table_) + " (";
            for (int c = 0; c < columns_.size(); ++c) sql += (c ? ", " : "") + quote(columns_[c]);
            sql += ") VALUES ";
            // One group of placeholders per row: three columns give (?, ?, ?), repeated with
            // commas for n rows.
            QString one = "(";
            for (int c = 0; c < columns_.size(); ++c) one += c ? ", ?" : "?";
            one += ")";
            for (int r = 0; r < n; ++r) sql += (r ? ", " : "") + one;
            prepared_ = std::make_unique<QSqlQuery>(db_);
            if (!prepared_->prepare(sql)) fail("Cannot prepare " + sql, prepared_->lastError());
            preparedRows_ = n;
        }
        // Positions run on across the rows: with eight columns the second row starts at position
        // 8.
        int i = 0;
        for (const auto& r : pending_)
            for (const QVariant& v : r) prepared_->bindValue(i++, v);
        if (!prepared_->exec()) fail("Cannot insert into " + table_, prepared_->lastError());
        pending_.clear();
    }

  private:
    // Bounds the placeholders in one statement, which databases limit: nine columns, as in
    // SALES_FACT, make 1800 of them.
    static constexpr int kBatch = 200;
    // The INSERT does not pass through translateSql(), so the names are quoted here in a style the
    // backend accepts. Without quotes a name such as SingleDimension? would not parse.
    QString quote(const QString& name) const { return pg_ ? "\"" + name + "\"" : "[" + name + "]"; }

    QSqlDatabase& db_;
    bool pg_;
    QString table_;
    QStringList columns_;
    std::vector<std::vector<QVariant>> pending_;
    std::unique_ptr<QSqlQuery> prepared_;
    // The row count prepared_ was built for; 0 while there is none.
    int preparedRows_ = 0;
};

// What the fact rows need of a product, kept in memory so that their amounts agree with the
// PRODUCT table without a query. costShare is the cost as a fraction of the price.
struct Product {
    int key;
    double price;
    double costShare;
};

const std::vector<QString> kDepartments = {"Grocery", "Household", "Personal Care", "Frozen",
                                           "Beverages"};
// One list per department, matched to kDepartments by position; a department added there needs its
// list at the same place here.
const std::vector<std::vector<QString>> kCategories = {
    {"Cereal", "Snacks", "Canned Goods", "Pasta", "Baking"},
    {"Cleaning", "Paper Goods", "Laundry"},
    {"Hair Care", "Oral Care", "Skin Care"},
    {"Frozen Meals", "Ice Cream", "Frozen Vegetables"},
    {"Soft Drinks", "Juice", "Coffee", "Water"}};
const std::vector<QString> kBrands = {"Acme",       "Northwind",  "Blue Ridge", "Sunfield",
                                      "Harbor Bay", "Golden Oak", "Maple Farm", "Crestview",
                                      "Evergreen",  "Silver Lake"};
const std::vector<QString> kItems = {"Original",   "Light",   "Family Size", "Organic", "Classic",
                                     "Value Pack", "Premium", "Mini",        "Extra",   "Fresh"};

struct Region {
    QString name;
    std::vector<std::pair<QString, QString>> cities;  // city, state
};
const std::vector<Region> kRegions = {
    {"East", {{"Boston", "MA"}, {"New York", "NY"}, {"Philadelphia", "PA"}, {"Hartford", "CT"}}},
    {"West", {{"Seattle", "WA"}, {"Portland", "OR"}, {"San Diego", "CA"}, {"Sacramento", "CA"}}},
    {"Central", {{"Chicago", "IL"}, {"Detroit", "MI"}, {"Minneapolis", "MN"}, {"St. Louis", "MO"}}},
    {"South", {{"Atlanta", "GA"}, {"Dallas", "TX"}, {"Miami", "FL"}, {"Nashville", "TN"}}}};

// Row counts of five dimensions. Their keys run from 1 to the count without gaps, which lets the
// fact rows draw valid keys from a plain range.
constexpr int kProducts = 400;
constexpr int kStores = 48;
constexpr int kPromotions = 25;
constexpr int kCustomers = 3000;
constexpr int kSuppliers = 30;
const QDate kFirstDay(2021, 1, 1);
// Both days are included, so the three years give 3 * 365 = 1095 periods.
const QDate kLastDay(2023, 12, 31);

void progress(const SampleOptions& o, const QString& text) {
    if (o.progress) o.progress(text);
}

// The pieces of a group constraint as the group code writes them: quotes doubled, cut
// into pieces of at most 50 characters without splitting a doubled quote, a 50-character
// piece marked with a trailing "0"; returned as stored (quotes single again).
QStringList groupPieces(QString constraint) {
    constraint.replace("'", "''");
    QStringList out;
    int pos = 0;
    // Stops after 100 pieces, at most 5000 characters of the text with doubled quotes.
    while (pos < constraint.size() && out.size() < 100) {
        QString piece = constraint.mid(pos, 50);
        // If characters 50 and 51 are both quotes, the piece gives up its last one. The two then
        // open the next piece together, and this one has 49 characters and gets no marker.
        if (piece.size() == 50 && piece.endsWith('\'') && pos + 50 < constraint.size() &&
            constraint[pos + 50] == '\'')
            piece.chop(1);
        // Moves on before the marker is added; counting the marker would skip a character of the
        // constraint.
        pos += piece.size();
        // A text of 120 characters without quotes gives pieces of 50, 50 and 20, stored with 51,
        // 51 and 20 characters. The length is tested while the quotes are still doubled, so a
        // marked piece can be shorter once stored.
        if (piece.size() == 50) piece += '0';
        out << piece.replace("''", "'");
    }
    return out;
}

// The constraint is a condition in the program's SQL flavour. It is stored as text and not run
// here.
struct Group {
    QString name;
    QString constraint;
};

// Creates the dimension's _GP table with its default group, then writes each group as one row per
// piece. It neither begins nor commits, so the caller decides on the transaction.
void writeGroups(Writer& w, const QString& dim, const QString& defaultName,
                 const std::vector<Group>& groups) {
    // The side tables are created with the program's own statements, so the sample
    // matches what the star-schema repair would create.
    w.exec(groupTableDDL(dim, "ACCESS"));
    // Both statements are requested in the ACCESS flavour because Writer::exec() translates them
    // for the real backend.
    w.exec(defaultGroupInsert(dim, "ACCESS", defaultName));
    const QString p = dim;
    w.startTable(dim + "_GP", {p + "_KEY", p + "_GRP_NAME", p + "_OWNER", p + "_TYPE", p + "_SQL"});
    for (const Group& g : groups) {
        const QStringList pieces = groupPieces(g.constraint);
        // The key restarts at 1 for each group: it gives the piece's place in the constraint and
        // does not identify a row by itself.
        for (int k = 0; k < pieces.size(); ++k)
            w.row({k + 1, g.name, QString("Public"), QString(""), pieces[k]});
    }
    w.flush();
}

}  // namespace

// Works in stages: dimensions, facts, indexes, then the optional side tables. The facts depend on
// the product list, the discounts and the period count gathered while the dimensions are written.
// The tables must not exist yet, as they are created without a check. An error is thrown at once,
// and what was committed before it stays in the database.
void fillWarehouse(QSqlDatabase& db, const SampleOptions& o) {
    Writer w(db);
    Rng rng(o.seed);
    const bool pg = isPostgres(db);
    // PostgreSQL has no type named plain DOUBLE.
    const QString dbl = pg ? "DOUBLE PRECISION" : "DOUBLE";

    progress(o, "Dimensions");
    w.exec(
        "CREATE TABLE [PERIOD] ([PERIOD_KEY] INTEGER NOT NULL PRIMARY KEY, [PERIOD_DATE] DATE, "
        "[DAY_NAME] VARCHAR(10), [MONTH_NAME] VARCHAR(10), [MONTH_NUMBER] INTEGER, "
        "[QUARTER] VARCHAR(7), [YEAR] INTEGER, [WEEKEND] VARCHAR(3))");
    w.exec(
        "CREATE TABLE [PRODUCT] ([PRODUCT_KEY] INTEGER NOT NULL PRIMARY KEY, [SKU] VARCHAR(12), "
        "[PRODUCT_NAME] VARCHAR(60), [BRAND] VARCHAR(30), [CATEGORY] VARCHAR(30), "
        "[DEPARTMENT] VARCHAR(30), [UNIT_PRICE] " +
        dbl + ")");
    w.exec(
        "CREATE TABLE [STORE] ([STORE_KEY] INTEGER NOT NULL PRIMARY KEY, [STORE_NAME] VARCHAR(40), "
        "[CITY] VARCHAR(30), [STATE] VARCHAR(2), [SALES_REGION] VARCHAR(20), "
        "[STORE_TYPE] VARCHAR(20), [SQUARE_FEET] INTEGER, [OPENED] DATE)");
    w.exec(
        "CREATE TABLE [PROMOTION] ([PROMOTION_KEY] INTEGER NOT NULL PRIMARY KEY, "
        "[PROMOTION_NAME] VARCHAR(40), [PROMO_TYPE] VARCHAR(20), [MEDIA_TYPE] VARCHAR(20), "
        "[DISCOUNT_PCT] " +
        dbl + ")");
    w.exec(
        "CREATE TABLE [CUSTOMER] ([CUSTOMER_KEY] INTEGER NOT NULL PRIMARY KEY, "
        "[CUSTOMER_ID] VARCHAR(10), [CUSTOMER_NAME] VARCHAR(40), [SEGMENT] VARCHAR(20), "
        "[AGE_BAND] VARCHAR(10), [LOYALTY_TIER] VARCHAR(10))");
    w.exec(
        "CREATE TABLE [SUPPLIER] ([SUPPLIER_KEY] INTEGER NOT NULL PRIMARY KEY, "
        "[SUPPLIER_NAME] VARCHAR(40), [SUPPLIER_ID] VARCHAR(10), [COUNTRY] VARCHAR(20))");

    // One transaction around all dimension rows saves a commit for each batch.
    w.begin();
    const QStringList monthNames = {"January",   "February", "March",    "April",
                                    "May",       "June",     "July",     "August",
                                    "September", "October",  "November", "December"};
    const QStringList dayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                  "Friday", "Saturday", "Sunday"};
    w.startTable("PERIOD", {"PERIOD_KEY", "PERIOD_DATE", "DAY_NAME", "MONTH_NAME", "MONTH_NUMBER",
                            "QUARTER", "YEAR", "WEEKEND"});
    // Serves as the key of each day and, after the loop, as the upper end of the period keys the
    // facts draw.
    int periods = 0;
    for (QDate d = kFirstDay; d <= kLastDay; d = d.addDays(1)) {
        ++periods;
        // QDate counts Monday as 1 and Sunday as 7, hence the index dow - 1 and the weekend from 6
        // on.
        const int dow = d.dayOfWeek();
        // The quarter comes from integer division: May gives (5 - 1) / 3 + 1 = 2, so the text is
        // "2021 Q2", which just fills the seven characters of the column.
        w.row({periods, QVariant(d.toString("yyyy-MM-dd")), dayNames[dow - 1],
               monthNames[d.month() - 1], d.month(),
               QString("%1 Q%2").arg(d.year()).arg((d.month() - 1) / 3 + 1), d.year(),
               QString(dow >= 6 ? "Yes" : "No")});
    }
    w.flush();

    std::vector<Product> products;
    w.startTable("PRODUCT", {"PRODUCT_KEY", "SKU", "PRODUCT_NAME", "BRAND", "CATEGORY",
                             "DEPARTMENT", "UNIT_PRICE"});
    for (int k = 1; k <= kProducts; ++k) {
        // The department is drawn first, since the category has to come from that department's
        // list.
        const int dep = rng.below(static_cast<int>(kDepartments.size()));
        const QString& cat = rng.pick(kCategories[dep]);
        const QString& brand = rng.pick(kBrands);
        const double price = money(0.99 + rng.unit() * 14.0);
        // The cost is 55 to 80 percent of the price, which leaves an undiscounted sale a margin of
        // 20 to 45 percent.
        products.push_back({k, price, 0.55 + rng.unit() * 0.25});
        // The number is padded to five digits: product 7 becomes SKU-00007.
        w.row({k, QString("SKU-%1").arg(k, 5, 10, QChar('0')),
               brand + " " + cat + " " + rng.pick(kItems), brand, cat, kDepartments[dep], price});
    }
    w.flush();

    w.startTable("STORE", {"STORE_KEY", "STORE_NAME", "CITY", "STATE", "SALES_REGION", "STORE_TYPE",
                           "SQUARE_FEET", "OPENED"});
    const std::vector<QString> storeTypes = {"Supermarket", "Superstore", "Express"};
    for (int k = 1; k <= kStores; ++k) {
        // The region changes with every store, the city after each full round of regions. Store 6
        // has index 5: 5 % 4 = 1 is West and 5 / 4 = 1 is its second city, Portland. The 48 stores
        // thus fall evenly on 16 cities.
        const Region& r = kRegions[(k - 1) % kRegions.size()];
        const auto& city = r.cities[((k - 1) / kRegions.size()) % r.cities.size()];
        const QString& type = rng.pick(storeTypes);
        // The floor area follows the type, so the type must be drawn before it.
        const int size = type == "Superstore" ? rng.range(60000, 120000)
                         : type == "Express"  ? rng.range(4000, 12000)
                                              : rng.range(25000, 55000);
        // At most 8999 days after the start of 1995, which is in August 2019, so each store is
        // open before the first period.
        const QDate opened = QDate(1995, 1, 1).addDays(rng.below(9000));
        w.row({k, QString("%1 #%2").arg(city.first).arg(k), city.first, city.second, r.name, type,
               size, QVariant(opened.toString("yyyy-MM-dd"))});
    }
    w.flush();

    w.startTable("PROMOTION",
                 {"PROMOTION_KEY", "PROMOTION_NAME", "PROMO_TYPE", "MEDIA_TYPE", "DISCOUNT_PCT"});
    const std::vector<QString> promoTypes = {"Price Reduction", "Coupon", "Bundle", "Display"};
    const std::vector<QString> media = {"TV", "Radio", "Newspaper", "In Store", "Online"};
    // Indexed by promotion key, which leaves slot 0 unused. Slot 1 keeps its zero for sales
    // without a promotion.
    std::vector<double> discount(kPromotions + 1, 0.0);
    // Key 1 must stay the row without a promotion: the sales loop uses it for undiscounted rows,
    // and the group "No Promotion" selects it by number.
    w.row({1, QString("No Promotion"), QString("None"), QString("None"), 0.0});
    for (int k = 2; k <= kPromotions; ++k) {
        const QString& type = rng.pick(promoTypes);
        const QString& m = rng.pick(media);
        // Gives 5 to 30 percent in steps of five.
        discount[k] = money(0.05 + rng.below(6) * 0.05);
        w.row({k, QString("%1 %2 %3").arg(m, type).arg(k), type, m, discount[k]});
    }
    w.flush();

    w.startTable("CUSTOMER", {"CUSTOMER_KEY", "CUSTOMER_ID", "CUSTOMER_NAME", "SEGMENT", "AGE_BAND",
                              "LOYALTY_TIER"});
    const std::vector<QString> first = {
        "Ann",  "Ben",  "Carla", "David", "Elena", "Frank", "Grace", "Hiro", "Ines", "Jamal",
        "Kate", "Liam", "Maria", "Noah",  "Olga",  "Pedro", "Quinn", "Rosa", "Sam",  "Tara"};
    // O'Brien holds a quote that needs no doubling, because the values are bound and not written
    // into the SQL text.
    const std::vector<QString> last = {"Smith", "Garcia", "Chen",  "O'Brien", "Novak", "Patel",
                                       "Kim",   "Muller", "Rossi", "Silva",   "Jones", "Nguyen"};
    const std::vector<QString> segments = {"Families", "Singles", "Seniors", "Students",
                                           "Business"};
    const std::vector<QString> ages = {"18-24", "25-34", "35-44", "45-54", "55-64", "65+"};
    // "None" is listed twice to double its chance: about two customers in five have no tier.
    const std::vector<QString> tiers = {"Gold", "Silver", "Bronze", "None", "None"};
    for (int k = 1; k <= kCustomers; ++k)
        w.row({k, QString("C%1").arg(k, 6, 10, QChar('0')), rng.pick(first) + " " + rng.pick(last),
               rng.pick(segments), rng.pick(ages), rng.pick(tiers)});
    w.flush();

    w.startTable("SUPPLIER", {"SUPPLIER_KEY", "SUPPLIER_NAME", "SUPPLIER_ID", "COUNTRY"});
    const std::vector<QString> countries = {"USA", "Canada", "Mexico", "Germany", "Italy", "Japan"};
    for (int k = 1; k <= kSuppliers; ++k)
        w.row({k, QString("%1 Foods %2").arg(rng.pick(kBrands)).arg(k),
               QString("S%1").arg(k, 4, 10, QChar('0')), rng.pick(countries)});
    w.flush();
    w.commit();

    progress(o, "Facts");
    w.exec(
        "CREATE TABLE [SALES_FACT] ([PERIOD_KEY] INTEGER, [PRODUCT_KEY] INTEGER, "
        "[STORE_KEY] INTEGER, [PROMOTION_KEY] INTEGER, [CUSTOMER_KEY] INTEGER, "
        "[DOLLAR_SALES] " +
        dbl + ", [UNIT_SALES] INTEGER, [DOLLAR_COST] " + dbl + ", [DISCOUNT_AMOUNT] " + dbl + ")");
    w.exec(
        "CREATE TABLE [INVENTORY_FACT] ([PERIOD_KEY] INTEGER, [PRODUCT_KEY] INTEGER, "
        "[STORE_KEY] INTEGER, [SUPPLIER_KEY] INTEGER, [QUANTITY_ON_HAND] INTEGER, "
        "[QUANTITY_SHIPPED] INTEGER, [INVENTORY_VALUE] " +
        dbl + ")");

    // Keeps one transaction from growing with the whole table. It is a multiple of the batch size
    // of 200, so the flush before each commit finds nothing pending; that flush is needed as soon
    // as one of the numbers changes.
    constexpr int64_t kRowsPerTransaction = 100000;
    w.begin();
    w.startTable("SALES_FACT",
                 {"PERIOD_KEY", "PRODUCT_KEY", "STORE_KEY", "PROMOTION_KEY", "CUSTOMER_KEY",
                  "DOLLAR_SALES", "UNIT_SALES", "DOLLAR_COST", "DISCOUNT_AMOUNT"});
    for (int64_t i = 0; i < o.factRows; ++i) {
        // The product of two draws below 1 is mostly small, so low product keys sell best: about
        // 60 percent of the rows fall on the first 100 of the 400 products.
        const Product& p = products[rng.skewed(kProducts)];
        // Seven rows in ten have no promotion; the others spread evenly over keys 2 to 25.
        const int promo = rng.below(10) < 7 ? 1 : rng.range(2, kPromotions);
        const int units = 1 + rng.skewed(12);
        const double gross = units * p.price;
        // Three units at 4.00 with 10 percent off give a gross of 12.00, a discount of 1.20 and
        // sales of 10.80. The cost is taken from the undiscounted price: 7.20 at a cost share of
        // 0.6.
        const double disc = money(gross * discount[promo]);
        w.row({rng.range(1, periods), p.key, rng.range(1, kStores), promo, rng.range(1, kCustomers),
               money(gross - disc), units, money(units * p.price * p.costShare), disc});
        if ((i + 1) % kRowsPerTransaction == 0) {
            w.flush();
            w.commit();
            w.begin();
            // Nested in the commit step, which works because a million is a multiple of the
            // transaction size.
            if ((i + 1) % 1000000 == 0) progress(o, QString("%1 sales rows").arg(i + 1));
        }
    }
    w.flush();
    w.commit();

    w.begin();
    w.startTable("INVENTORY_FACT", {"PERIOD_KEY", "PRODUCT_KEY", "STORE_KEY", "SUPPLIER_KEY",
                                    "QUANTITY_ON_HAND", "QUANTITY_SHIPPED", "INVENTORY_VALUE"});
    // A quarter as many rows as sales, but at least one, even when no sales rows were asked for.
    const int64_t inventoryRows = std::max<int64_t>(1, o.factRows / 4);
    for (int64_t i = 0; i < inventoryRows; ++i) {
        const Product& p = products[rng.below(kProducts)];
        const int onHand = rng.range(0, 400);
        // The supplier is derived from the product key, so a product has the same supplier in each
        // of its rows: product 61 gives 1 + 61 % 30 = 2.
        w.row({rng.range(1, periods), p.key, rng.range(1, kStores), 1 + (p.key % kSuppliers),
               onHand, rng.range(0, 200), money(onHand * p.price * p.costShare)});
        if ((i + 1) % kRowsPerTransaction == 0) {
            w.flush();
            w.commit();
            w.begin();
        }
    }
    w.flush();
    w.commit();

    // The indexes come after the rows because keeping them current during the inserts would slow
    // the load.
    progress(o, "Indexes");
    // The names carry a part for the fact table: both tables index PERIOD_KEY, and an index name
    // can be used only once in a SQLite database or a PostgreSQL schema.
    for (const QString& f :
         QStringList{"PERIOD_KEY", "PRODUCT_KEY", "STORE_KEY", "PROMOTION_KEY", "CUSTOMER_KEY"})
        w.exec("CREATE INDEX [IX_SALES_" + f + "] ON [SALES_FACT] ([" + f + "])");
    for (const QString& f : QStringList{"PERIOD_KEY", "PRODUCT_KEY", "STORE_KEY", "SUPPLIER_KEY"})
        w.exec("CREATE INDEX [IX_INVENTORY_" + f + "] ON [INVENTORY_FACT] ([" + f + "])");
    w.exec("CREATE INDEX [IX_PERIOD_DATE] ON [PERIOD] ([PERIOD_DATE])");

    // Without side tables the work ends here, with neither group tables nor a study.
    if (!o.sideTables) return;
    progress(o, "Groups and studies");
    w.begin();
    // The constraint of "Leading Brands" is longer than 50 characters and so is stored in several
    // rows, while "Beverages" fits in one.
    writeGroups(w, "PRODUCT", "All Products",
                {{"Beverages", "[PRODUCT].[DEPARTMENT] IN ('Beverages')"},
                 {"Kids' Snacks", "[PRODUCT].[CATEGORY] IN ('Snacks','Cereal','Ice Cream')"},
                 {"Leading Brands",
                  "[PRODUCT].[BRAND] IN ('Acme','Northwind','Blue Ridge','Sunfield') AND "
                  "[PRODUCT].[DEPARTMENT] IN ('Grocery','Frozen','Beverages')"},
                 {"Premium Items", "[PRODUCT].[UNIT_PRICE] >= 10"}});
    writeGroups(w, "STORE", "All Stores",
                {{"West Region", "[STORE].[SALES_REGION] IN ('West')"},
                 {"East Region", "[STORE].[SALES_REGION] IN ('East')"},
                 {"Superstores", "[STORE].[STORE_TYPE] IN ('Superstore')"},
                 {"Large Stores", "[STORE].[SQUARE_FEET] >= 50000"}});
    // The dates between # signs are in the program's own flavour. They are stored as they stand,
    // since bound values do not pass through translateSql().
    writeGroups(w, "PERIOD", "All Periods",
                {{"2021", "[PERIOD].[YEAR] IN (2021)"},
                 {"2022", "[PERIOD].[YEAR] IN (2022)"},
                 {"2023", "[PERIOD].[YEAR] IN (2023)"},
                 {"Holiday 2023", "[PERIOD].[PERIOD_DATE] BETWEEN #11/1/2023# AND #12/31/2023#"},
                 {"Weekends", "[PERIOD].[WEEKEND] IN ('Yes')"}});
    writeGroups(w, "PROMOTION", "All Promotions",
                {{"No Promotion", "[PROMOTION].[PROMOTION_KEY] IN (1)"},
                 {"TV Promotions", "[PROMOTION].[MEDIA_TYPE] IN ('TV')"}});
    writeGroups(w, "CUSTOMER", "All Customers",
                {{"Gold Loyalty", "[CUSTOMER].[LOYALTY_TIER] IN ('Gold')"},
                 {"Families", "[CUSTOMER].[SEGMENT] IN ('Families')"}});
    writeGroups(w, "SUPPLIER", "All Suppliers", {{"Domestic", "[SUPPLIER].[COUNTRY] IN ('USA')"}});
    w.commit();

    // A study consists of a table of dimension keys and a STUDY_DICT row that names it. The table
    // is created and filled before the row that refers to it.
    w.exec(studyDictDDL());
    w.exec("CREATE TABLE [WESTSTORES] ([STORE_KEY] INTEGER)");
    w.exec(
        "INSERT INTO [WESTSTORES] ([STORE_KEY]) SELECT [STORE_KEY] FROM [STORE] WHERE "
        "[STORE].[SALES_REGION] IN ('West') ORDER BY [STORE_KEY]");
    w.exec(
        "INSERT INTO STUDY_DICT (STUDY_KEY, STUDY_TABLE_NAME, STUDY_OWNER, STUDY_DIMENSION, "
        "STUDY_DESCRIP) VALUES (1 , 'WESTSTORES', 'YOURNAME' , 'STORE' , "
        "'Stores of the West region')");
}

namespace {

// Fills `path`, an empty new file, as a SQLite database. Written fast (no journal on
// disk, no waiting for the disk): the file only takes its name once complete.
void withSqlite(const QString& path, const std::function<void(QSqlDatabase&)>& fn) {
    // Qt registers connections by name for the whole process, and adding a name already in use
    // would replace the other connection; the UUID prevents that.
    const QString name = "velmora-sample-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Holds an error until the connection is removed, so that a failed fill does not leave its
    // name registered.
    std::exception_ptr error;
    {
        // The handle lives in a block of its own because removeDatabase() below must not run while
        // a QSqlDatabase or a query still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        if (!db.open()) {
            error = std::make_exception_ptr(
                VlError(errnum::kFileIo, "Cannot create " + path + ": " + db.lastError().text(),
                        "velmora-sample"));
        } else {
            {
                // The query ends with this block, so it is gone before `fn` starts its own work on
                // the connection.
                QSqlQuery q(db);
                q.exec("PRAGMA journal_mode=MEMORY");
                q.exec("PRAGMA synchronous=OFF");
            }
            try {
                fn(db);
            } catch (...) {
                error = std::current_exception();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (error) std::rethrow_exception(error);
}

// Writes the file `path` through a new owner-only file in the same folder that takes the
// name only once `fill` completed and the bytes are on disk: a start that ends half-way
// (a crash, a full disk) leaves the name free, so the next start writes the file again
// instead of keeping a damaged one.
void writeWhole(const QString& path, const std::function<void(const QString&)>& fill) {
    // Lies beside the target because rename() cannot cross file systems. Qt replaces the XXXXXX
    // with characters that make the name unique.
    QTemporaryFile part(path + ".XXXXXX.part");  // mode 0600
    // The file has to outlast this object's control of it: it is either renamed or removed
    // explicitly in the catch block below.
    part.setAutoRemove(false);
    if (!part.open())
        throw VlError(errnum::kFileIo,
                      "Cannot create a file beside " + path + ": " + part.errorString(),
                      "velmora-sample");
    const QString partPath = part.fileName();
    // Closed here because `fill` opens the file again by its name.
    part.close();
    try {
        fill(partPath);
        const QByteArray native = QFile::encodeName(partPath);
        // fsync() acts on the file and not only on what this descriptor wrote, so opening it again
        // for reading is enough. It is needed because the SQLite connection was told not to wait
        // for the disk.
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        // Saved before close(), which may change errno.
        const int err = errno;
        if (fd >= 0) ::close(fd);
        if (!synced)
            throw VlError(
                fileErrorNumber(err, errnum::kFileIo),
                "Cannot write " + path + ": " + QString::fromLocal8Bit(std::strerror(err)),
                "velmora-sample");
        // rename() replaces an existing file in one step: other programs see either the old file
        // or the complete new one.
        if (::rename(native.constData(), QFile::encodeName(path).constData()) != 0) {
            const int e = errno;
            throw VlError(fileErrorNumber(e, errnum::kFileIo),
                          "Cannot write " + path + ": " + QString::fromLocal8Bit(std::strerror(e)),
                          "velmora-sample");
        }
    } catch (...) {
        // Reached by errors from `fill` as well as from the steps after it. The bare throw passes
        // on the original exception with its type.
        QFile::remove(partPath);
        throw;
    }
}

// Shared by the empty and the filled metadata file, so both have the same tables and columns.
void createMetadataTables(Writer& w) {
    w.exec(
        "CREATE TABLE [Fam] ([FamilyName] VARCHAR(50), [DBName] VARCHAR(50), "
        "[FactTableName] VARCHAR(64), [FactTableCaption] VARCHAR(64), "
        "[TimeDimensionTableName] VARCHAR(64), [SingleDimension?] BOOLEAN, "
        "[DrillAcrossOK?] BOOLEAN, [PPFNList] VARCHAR(255), [FamilyVersion] VARCHAR(10))");
    w.exec(
        "CREATE TABLE [Database] ([DBName] VARCHAR(50), [DBDesc] VARCHAR(255), "
        "[DBConn] VARCHAR(255), [DBType] VARCHAR(20))");
    w.exec(
        "CREATE TABLE [Fld] ([FamilyName] VARCHAR(50), [FieldType] VARCHAR(1), "
        "[TableName] VARCHAR(64), [FieldName] VARCHAR(64), [Format] VARCHAR(50), "
        "[CalcExpression] VARCHAR(255))");
    w.exec(
        "CREATE TABLE [Tbl] ([FamilyName] VARCHAR(50), [TableType] VARCHAR(1), "
        "[TableName] VARCHAR(64), [DimensionKey] VARCHAR(64), [FactKey] VARCHAR(64), "
        "[GroupTableName] VARCHAR(64))");
    w.exec(
        "CREATE TABLE [Reports] ([ReportName] VARCHAR(100), [FamilyName] VARCHAR(50), "
        "[ReportDefinition] TEXT, [FamilyVersion] VARCHAR(10))");
}

// The rows refer to each other by name: Fam points to Database through DBName, and Fld and Tbl
// point to Fam through FamilyName. A renamed table or column in fillWarehouse() has to be renamed
// here too.
void fillMetadata(QSqlDatabase& db, const WarehouseLocation& where) {
    Writer w(db);
    createMetadataTables(w);
    w.begin();
    w.startTable("Database", {"DBName", "DBDesc", "DBConn", "DBType"});
    w.row({QString("RETAIL"), where.dbDesc, where.dbConn, where.dbType});
    w.flush();
    w.startTable("Fam", {"FamilyName", "DBName", "FactTableName", "FactTableCaption",
                         "TimeDimensionTableName", "SingleDimension?", "DrillAcrossOK?", "PPFNList",
                         "FamilyVersion"});
    w.row({kSalesFamily, QString("RETAIL"), QString("SALES_FACT"), QString("Sales Facts"),
           QString("PERIOD"), false, true, QString("SKU, ID"), QString("2")});
    w.row({kInventoryFamily, QString("RETAIL"), QString("INVENTORY_FACT"),
           QString("Inventory Facts"), QString("PERIOD"), false, false, QString(""), QString("1")});
    w.flush();
    w.startTable("Fld",
                 {"FamilyName", "FieldType", "TableName", "FieldName", "Format", "CalcExpression"});
    const QString s = kSalesFamily, inv = kInventoryFamily, none;
    // Rows of type A name a column of the fact table, rows of type C carry a formula over such
    // columns in braces and name no table, and rows of type D give the format of a dimension
    // column.
    w.row({s, QString("A"), QString("SALES_FACT"), QString("DOLLAR_SALES"), QString("$#,##0.00"),
           none});
    w.row({s, QString("A"), QString("SALES_FACT"), QString("UNIT_SALES"), QString("#,##0"), none});
    w.row({s, QString("A"), QString("SALES_FACT"), QString("DOLLAR_COST"), QString("$#,##0.00"),
           none});
    w.row({s, QString("A"), QString("SALES_FACT"), QString("DISCOUNT_AMOUNT"), QString("$#,##0.00"),
           none});
    // Sales of 10.80 at a cost of 7.20 give 3.60 / 10.80, shown as 33.33%.
    w.row({s, QString("C"), none, QString("Margin"), QString("0.00%"),
           QString("Margin=({DOLLAR_SALES}-{DOLLAR_COST})/{DOLLAR_SALES}")});
    w.row({s, QString("C"), none, QString("Average Price"), QString("$#,##0.00"),
           QString("Average Price={DOLLAR_SALES}/{UNIT_SALES}")});
    w.row(
        {s, QString("D"), QString("PERIOD"), QString("PERIOD_DATE"), QString("mmm d, yyyy"), none});
    w.row({inv, QString("A"), QString("INVENTORY_FACT"), QString("QUANTITY_ON_HAND"),
           QString("#,##0"), none});
    w.row({inv, QString("A"), QString("INVENTORY_FACT"), QString("QUANTITY_SHIPPED"),
           QString("#,##0"), none});
    w.row({inv, QString("A"), QString("INVENTORY_FACT"), QString("INVENTORY_VALUE"),
           QString("$#,##0"), none});
    w.row({inv, QString("C"), none, QString("Sell Through"), QString("0.0%"),
           QString("Sell Through={QUANTITY_SHIPPED}/{QUANTITY_ON_HAND}")});
    w.row({inv, QString("D"), QString("PERIOD"), QString("PERIOD_DATE"), QString("mm/dd/yyyy"),
           none});
    w.flush();
    w.startTable("Tbl", {"FamilyName", "TableType", "TableName", "DimensionKey", "FactKey",
                         "GroupTableName"});
    // The key has the same name in the dimension and the fact table, hence the repeated value:
    // STORE gives STORE_KEY twice. STORE_GP is the table writeGroups() creates, which exists only
    // if the warehouse was filled with side tables.
    for (const QString& d : QStringList{"PERIOD", "PRODUCT", "STORE", "PROMOTION", "CUSTOMER"})
        w.row({s, QString("D"), d, d + "_KEY", d + "_KEY", d + "_GP"});
    w.row({s, QString("F"), QString("SALES_FACT"), none, none, none});
    for (const QString& d : QStringList{"PERIOD", "PRODUCT", "STORE", "SUPPLIER"})
        w.row({inv, QString("D"), d, d + "_KEY", d + "_KEY", d + "_GP"});
    w.flush();
    w.commit();
}

}  // namespace

// Writes the metadata tables without rows. A file already at `path` is replaced.
void writeEmptyMetadata(const QString& path) {
    writeWhole(path, [&](const QString& part) {
        withSqlite(part, [&](QSqlDatabase& db) {
            Writer w(db);
            createMetadataTables(w);
        });
    });
}

// Unlike generate(), which points the metadata at its own folder, this takes the warehouse's
// location from the caller. A file already at `path` is replaced.
void writeMetadata(const QString& path, const WarehouseLocation& where) {
    writeWhole(path, [&](const QString& part) {
        withSqlite(part, [&](QSqlDatabase& db) { fillMetadata(db, where); });
    });
}

// Writes up to three files one after the other. An error ends the run with an exception, and files
// finished before it stay in place.
void generate(const SampleOptions& o) {
    if (!QDir().mkpath(o.folder))
        throw VlError(errnum::kPathNotFound, "Cannot create the folder " + o.folder,
                      "velmora-sample");
    // Made absolute because the path is stored in the metadata as the connection and must not
    // depend on the current directory.
    const QString folder = QDir(o.folder).absolutePath();
    WarehouseLocation where;
    where.dbConn = folder;
    // With keepExisting a file already there is left alone, so a run that was cut short carries on
    // with the files still absent. Otherwise all three are written anew.
    const auto wanted = [&](const char* file) {
        return !(o.keepExisting && QFileInfo::exists(folder + "/" + file));
    };
    if (wanted(kWarehouseFile)) {
        progress(o, "Warehouse");
        writeWhole(folder + "/" + kWarehouseFile, [&](const QString& part) {
            withSqlite(part, [&](QSqlDatabase& db) { fillWarehouse(db, o); });
        });
    }
    if (wanted(kWorkgroupFile)) {
        progress(o, "Workgroup file");
        writeWhole(folder + "/" + kWorkgroupFile, [&](const QString& part) {
            engine::createWorkgroupFile(part, o.workgroupUser, o.workgroupPassword);
        });
    }
    // The metadata last: its presence says the sample is complete.
    if (wanted(kMetadataFile)) {
        progress(o, "Metadata");
        writeWhole(folder + "/" + kMetadataFile, [&](const QString& part) {
            withSqlite(part, [&](QSqlDatabase& db) { fillMetadata(db, where); });
            // Runs after the connection is closed and before the file gets its name. If it throws,
            // the partial file is removed and the metadata name stays free for another attempt.
            if (o.completeMetadata) o.completeMetadata(part);
        });
    }
}

// Returns true only if it ran the generator, and false if there was nothing to do. Errors from
// generate() reach the caller as exceptions.
bool createSampleIfMissing(const QString& applicationFolder, const QString& metadataPath,
                           const QString& systemDB, const QString& workgroupUser,
                           const QString& workgroupPassword,
                           const std::function<void(const QString&)>& completeMetadata) {
    const QString folder = QDir(applicationFolder).absolutePath();
    // Compares absolute paths as text: a relative path is resolved against the current directory,
    // but symbolic links are not followed.
    const auto same = [](const QString& a, const QString& b) {
        return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
    };
    if (QFileInfo::exists(metadataPath)) return false;
    // Both paths must be the sample's own file names in the application folder. If either points
    // elsewhere, nothing is written.
    if (!same(metadataPath, folder + "/" + kMetadataFile) ||
        !same(systemDB, folder + "/" + kWorkgroupFile))
        return false;
    SampleOptions o;
    o.folder = folder;
    o.workgroupUser = workgroupUser;
    o.workgroupPassword = workgroupPassword;
    o.keepExisting = true;  // never replace a workgroup file or warehouse already there
    o.completeMetadata = completeMetadata;
    generate(o);
    return true;
}

}  // namespace vl::sample
