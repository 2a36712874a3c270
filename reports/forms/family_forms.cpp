/*
 * Two dialogs over logic objects: one describes a new family from a database, the other checks an
 * existing one. Edits are handed to the logic and the widgets are then refilled from it. In the
 * first dialog the connection fields are gathered together by pullConnection(), while family,
 * measure and time edits go over one at a time. Edits that can alter lists are followed by a full
 * push(), typed text only by pushStatus(). The flag pushing_ marks a refill, so that the change
 * signals it raises are not taken for edits.
 */
#include "reports/forms/family_forms.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vl::reports {

namespace {

QLineEdit* lineEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QComboBox* comboBox(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// Auto-default is off so that a focused button does not take over Enter from the dialog's default
// button.
QPushButton* button(QWidget* parent, const QString& caption, const char* name) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// Replaces a list's entries, keeping `current` chosen (or nothing).
void fill(QComboBox* box, const QStringList& entries, const QString& current) {
    // Clearing and adding entries both move the current index. Blocking the signals keeps those
    // steps from reaching the handlers, also when fill() is called outside a push.
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(entries);
    // The first entry added to an empty box becomes current by itself, so the index is set even
    // when `current` is missing: indexOf() then gives -1, which leaves nothing chosen.
    box->setCurrentIndex(int(entries.indexOf(current)));
}

// Table items are editable by default; only that flag is removed, so the cell can still be
// selected.
QTableWidgetItem* readOnly(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

// ---- New Family from Database ----

NewFamilyForm::NewFamilyForm(NewFamilyLogic& logic, QWidget* parent)
    : QDialog(parent), logic_(logic) {
    // The constructor only builds and connects the widgets; load() brings in the logic's values.
    // The logic is held by reference and must outlive the form.
    setObjectName(QStringLiteral("NewFamily"));
    setWindowTitle(QStringLiteral("New Family from Database"));
    setModal(true);
    auto* main = new QVBoxLayout(this);

    // The connection.
    auto* conn = new QGroupBox(QStringLiteral("Warehouse"), this);
    auto* connLayout = new QVBoxLayout(conn);
    auto* typeRow = new QFormLayout;
    type_ = comboBox(conn, "cboDatabaseType");
    // Filled before the signals are connected, so the first type becoming current does not count
    // as a choice by the user.
    type_->addItems(NewFamilyLogic::databaseTypes());
    typeRow->addRow(QStringLiteral("Database type:"), type_);
    connLayout->addLayout(typeRow);

    // The file row and the server rows each have a container widget, so showConnectionRows() can
    // switch fields and labels together.
    fileRow_ = new QWidget(conn);
    auto* fileLayout = new QHBoxLayout(fileRow_);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->addWidget(new QLabel(QStringLiteral("Database file:"), fileRow_));
    file_ = lineEdit(fileRow_, "txtFile");
    fileLayout->addWidget(file_, 1);
    browse_ = button(fileRow_, QStringLiteral("Browse..."), "cmdBrowse");
    fileLayout->addWidget(browse_);
    connLayout->addWidget(fileRow_);

    serverRows_ = new QWidget(conn);
    auto* server = new QFormLayout(serverRows_);
    server->setContentsMargins(0, 0, 0, 0);
    host_ = lineEdit(serverRows_, "txtHost");
    port_ = lineEdit(serverRows_, "txtPort");
    database_ = lineEdit(serverRows_, "txtDatabase");
    user_ = lineEdit(serverRows_, "txtUser");
    password_ = lineEdit(serverRows_, "txtPassword");
    password_->setEchoMode(QLineEdit::Password);
    more_ = lineEdit(serverRows_, "txtMoreConnection");
    more_->setPlaceholderText(QStringLiteral("sslmode=require, DSN=name, DRIVER={...}"));
    server->addRow(QStringLiteral("Host:"), host_);
    server->addRow(QStringLiteral("Port:"), port_);
    server->addRow(QStringLiteral("Database:"), database_);
    server->addRow(QStringLiteral("User Name:"), user_);
    server->addRow(QStringLiteral("Password:"), password_);
    server->addRow(QStringLiteral("Other connection data:"), more_);
    connLayout->addWidget(serverRows_);
    connect_ = button(conn, QStringLiteral("Connect"), "cmdConnect");
    connLayout->addWidget(connect_, 0, Qt::AlignRight);
    main->addWidget(conn);

    // The family.
    auto* famBox = new QGroupBox(QStringLiteral("Family"), this);
    auto* fam = new QFormLayout(famBox);
    fact_ = comboBox(famBox, "cboFactTable");
    name_ = lineEdit(famBox, "txtFamilyName");
    caption_ = lineEdit(famBox, "txtFactCaption");
    dbName_ = lineEdit(famBox, "txtDatabaseName");
    dbName_->setPlaceholderText(QStringLiteral("from the file or database name"));
    fam->addRow(QStringLiteral("Fact table:"), fact_);
    fam->addRow(QStringLiteral("Family name:"), name_);
    fam->addRow(QStringLiteral("Fact caption:"), caption_);
    fam->addRow(QStringLiteral("Database name:"), dbName_);
    main->addWidget(famBox);

    auto* dimBox = new QGroupBox(QStringLiteral("Dimensions"), this);
    auto* dimLayout = new QVBoxLayout(dimBox);
    // push() fills these columns by number, so their order here and there must agree.
    dims_ = new QTableWidget(0, 4, dimBox);
    dims_->setObjectName(QStringLiteral("grdDimensions"));
    dims_->setHorizontalHeaderLabels({QStringLiteral("Table"), QStringLiteral("Fact key"),
                                      QStringLiteral("Dimension key"), QStringLiteral("Found by")});
    dims_->horizontalHeader()->setStretchLastSection(true);
    dims_->verticalHeader()->hide();
    dimLayout->addWidget(dims_);
    auto* joinRow = new QHBoxLayout;
    joinTable_ = comboBox(dimBox, "cboJoinTable");
    joinFactKey_ = comboBox(dimBox, "cboJoinFactKey");
    joinDimKey_ = comboBox(dimBox, "cboJoinDimensionKey");
    join_ = button(dimBox, QStringLiteral("Join"), "cmdJoin");
    joinRow->addWidget(new QLabel(QStringLiteral("Join table"), dimBox));
    joinRow->addWidget(joinTable_, 1);
    joinRow->addWidget(new QLabel(QStringLiteral("on fact column"), dimBox));
    joinRow->addWidget(joinFactKey_, 1);
    joinRow->addWidget(new QLabel(QStringLiteral("= key"), dimBox));
    joinRow->addWidget(joinDimKey_, 1);
    joinRow->addWidget(join_);
    dimLayout->addLayout(joinRow);
    main->addWidget(dimBox);

    auto* measureBox = new QGroupBox(QStringLiteral("Measures"), this);
    auto* measureLayout = new QVBoxLayout(measureBox);
    // measureEdited() tells edits apart by these column numbers: 0 is the tick, 1 the name that
    // identifies the measure, 2 the format.
    measures_ = new QTableWidget(0, 3, measureBox);
    measures_->setObjectName(QStringLiteral("grdMeasures"));
    measures_->setHorizontalHeaderLabels(
        {QStringLiteral("Use"), QStringLiteral("Measure"), QStringLiteral("Format")});
    measures_->horizontalHeader()->setStretchLastSection(true);
    measures_->verticalHeader()->hide();
    measureLayout->addWidget(measures_);
    main->addWidget(measureBox);

    auto* timeBox = new QGroupBox(QStringLiteral("Time dimension"), this);
    auto* timeLayout = new QFormLayout(timeBox);
    time_ = comboBox(timeBox, "cboTimeDimension");
    dateField_ = comboBox(timeBox, "cboDateField");
    dateFormat_ = lineEdit(timeBox, "txtDateFormat");
    timeLayout->addRow(QStringLiteral("Time dimension:"), time_);
    timeLayout->addRow(QStringLiteral("Date field:"), dateField_);
    timeLayout->addRow(QStringLiteral("Date format:"), dateFormat_);
    main->addWidget(timeBox);

    problems_ = new QPlainTextEdit(this);
    problems_->setObjectName(QStringLiteral("txtProblems"));
    problems_->setReadOnly(true);
    problems_->setMaximumHeight(110);
    main->addWidget(problems_);

    auto* buttons = new QHBoxLayout;
    ok_ = button(this, QStringLiteral("OK"), "cmdOK");
    ok_->setDefault(true);
    cancel_ = button(this, QStringLiteral("Cancel"), "cmdCancel");
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    main->addLayout(buttons);

    // Every change goes to the logic at once; the window then shows the logic's state.
    QObject::connect(type_, &QComboBox::currentTextChanged, this, [this] {
        if (pushing_) return;
        // showConnectionRows() asks the logic and not the box, so the new type has to be handed
        // over first.
        pullConnection();
        showConnectionRows();
    });
    QObject::connect(browse_, &QPushButton::clicked, this, [this] {
        // Hands over what is typed so far; otherwise pushConnection() would put older values back
        // into the other fields. If browse() returns false, the fields stay as they are.
        pullConnection();
        if (logic_.browse()) pushConnection();
    });
    QObject::connect(connect_, &QPushButton::clicked, this, [this] { clickConnect(); });
    QObject::connect(fact_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (pushing_) return;
        logic_.chooseFact(t);
        // A full push, since the dimensions, join columns, measures and date choices are all read
        // again for the new fact table.
        push();
    });
    QObject::connect(name_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (pushing_) return;
        logic_.familyName = t;
        // Only the status is refreshed: a typed name changes none of the lists.
        pushStatus();
    });
    QObject::connect(caption_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (pushing_) return;
        logic_.setFactCaption(t);
        pushStatus();
    });
    QObject::connect(dbName_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (pushing_) return;
        logic_.databaseName = t;
        pushStatus();
    });
    QObject::connect(joinTable_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (pushing_) return;
        // The join choices live in the widgets until Join is clicked; the logic is only asked for
        // columns here. Passing no current entry drops the key of the table chosen before, so the
        // user must pick one from the new table.
        fill(joinDimKey_, logic_.columnsOf(t), QString());
    });
    QObject::connect(join_, &QPushButton::clicked, this, [this] {
        // All three parts are needed; an incomplete join is ignored without a message.
        if (joinTable_->currentText().isEmpty() || joinFactKey_->currentText().isEmpty() ||
            joinDimKey_->currentText().isEmpty())
            return;
        logic_.joinDimension(joinTable_->currentText(), joinFactKey_->currentText(),
                             joinDimKey_->currentText());
        push();
    });
    // cellChanged covers both kinds of edit in this table, a tick set or cleared and a format
    // typed in.
    QObject::connect(measures_, &QTableWidget::cellChanged, this,
                     [this](int row, int column) { measureEdited(row, column); });
    QObject::connect(time_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (pushing_) return;
        logic_.setTimeDimension(t);
        push();
    });
    QObject::connect(dateField_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (pushing_) return;
        logic_.setDateField(t);
        push();
    });
    QObject::connect(dateFormat_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (pushing_) return;
        logic_.setDateFormat(t);
        pushStatus();
    });
    QObject::connect(ok_, &QPushButton::clicked, this, [this] { clickOK(); });
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

// The two pushes run one after the other, never nested, because each sets pushing_ and clears it
// at its end.
void NewFamilyForm::load() {
    pushConnection();
    push();
}

int NewFamilyForm::exec() {
    load();
    return QDialog::exec();
}

// Apart from the type, the connection fields have no change handlers, so the logic learns of them
// only here. Call this before the logic uses the connection data or pushConnection() overwrites
// the fields.
void NewFamilyForm::pullConnection() {
    logic_.databaseType = type_->currentText();
    logic_.file = file_->text();
    logic_.host = host_->text();
    logic_.port = port_->text();
    logic_.database = database_->text();
    logic_.user = user_->text();
    logic_.password = password_->text();
    logic_.moreConnectionData = more_->text();
}

void NewFamilyForm::showConnectionRows() {
    const bool file = logic_.fileDatabase();
    fileRow_->setVisible(file);
    serverRows_->setVisible(!file);
}

// Both pushes follow whatever connect() achieved: the first shows the connection data as the logic
// left it, the second fills the fact table list, or empties it when there is no connection.
void NewFamilyForm::clickConnect() {
    pullConnection();
    logic_.connect();
    pushConnection();
    push();
}

// The dialog closes only when the logic accepts the description. Otherwise it stays open, and
// push() shows the state that ok() left behind.
void NewFamilyForm::clickOK() {
    if (logic_.ok()) {
        done(1);
        return;
    }
    push();
}

// Cancel, Esc and the window's close button all come through here, so the logic is closed on each
// of them before exec() returns 0.
void NewFamilyForm::reject() {
    logic_.close();
    done(0);
}

// The measure is found by the name in column 1 of the edited row, which is read-only and so still
// matches the logic. Clearing the tick in row 2, for example, reads the name at (2, 1) and calls
// setMeasureUsed(name, false).
void NewFamilyForm::measureEdited(int row, int column) {
    if (pushing_) return;
    QTableWidgetItem* name = measures_->item(row, 1);
    QTableWidgetItem* cell = measures_->item(row, column);
    // A cell can be without an item, for which item() returns null.
    if (!name || !cell) return;
    if (column == 0)
        logic_.setMeasureUsed(name->text(), cell->checkState() == Qt::Checked);
    else if (column == 2)
        logic_.setMeasureFormat(name->text(), cell->text());
    // The table already shows the edit; rebuilding it here would delete the item that
    // is reporting the change.
    pushStatus();
}

void NewFamilyForm::pushConnection() {
    // The type is set first and its handler pulls all the connection fields. Without the flag that
    // pull would write the old text of the file, host and other boxes into the logic before their
    // new values were shown.
    pushing_ = true;
    // The box is not editable, so a type missing from its list leaves the current choice
    // unchanged.
    type_->setCurrentText(logic_.databaseType);
    file_->setText(logic_.file);
    host_->setText(logic_.host);
    port_->setText(logic_.port);
    database_->setText(logic_.database);
    user_->setText(logic_.user);
    password_->setText(logic_.password);
    more_->setText(logic_.moreConnectionData);
    pushing_ = false;
    showConnectionRows();
}

// Shows everything except the connection fields. The order matters for the join boxes, where the
// columns offered depend on the table chosen just before.
void NewFamilyForm::push() {
    // A plain flag and not a counter, so nothing called before it is cleared may be another push.
    pushing_ = true;

    const bool connected = logic_.connected();
    QStringList tables = logic_.tables();
    // An empty factTable() matches this entry at index 0, so the box shows a blank line and not
    // the first real table.
    tables.prepend(QString());  // nothing chosen yet
    fill(fact_, connected ? tables : QStringList(), logic_.factTable());
    fact_->setEnabled(connected);
    // setText() moves the cursor to the end and drops the undo history, so a field that already
    // agrees is left alone.
    if (name_->text() != logic_.familyName) name_->setText(logic_.familyName);
    if (caption_->text() != logic_.factCaption()) caption_->setText(logic_.factCaption());
    if (dbName_->text() != logic_.databaseName) dbName_->setText(logic_.databaseName);

    const auto dims = logic_.dimensions();
    // Surplus rows go with their items, and setItem() below deletes the item it replaces, so
    // nothing from the last push remains.
    dims_->setRowCount(int(dims.size()));
    for (int r = 0; r < int(dims.size()); ++r) {
        const catalog::DescribedDimension& d = dims[size_t(r)];
        dims_->setItem(r, 0, readOnly(d.table));
        dims_->setItem(r, 1, readOnly(d.factKey));
        dims_->setItem(r, 2, readOnly(d.dimensionKey));
        dims_->setItem(r, 3, readOnly(d.foundBy));
    }
    // Read before fill() clears the box, so that the user's choice can be restored.
    const QString joinTable = joinTable_->currentText();
    QStringList others;
    for (const QString& t : logic_.tables())
        if (t.compare(logic_.factTable(), Qt::CaseInsensitive) != 0) others << t;
    // The fact table is left out whatever its case: with "Sales" as fact table, "SALES" is not
    // offered. If the table chosen for the join has since become the fact table, nothing is
    // chosen.
    fill(joinTable_, others, joinTable);
    fill(joinFactKey_, logic_.columnsOf(logic_.factTable()), joinFactKey_->currentText());
    // Reads the box again and not the saved name: if the old table is gone, the text is empty and
    // its columns are not offered.
    fill(joinDimKey_, logic_.columnsOf(joinTable_->currentText()), joinDimKey_->currentText());
    join_->setEnabled(!logic_.factTable().isEmpty());

    {
        // Only the table widget's signals are blocked. Its model is a separate object and still
        // tells the view to repaint.
        const QSignalBlocker b(measures_);
        const auto ms = logic_.measures();
        measures_->setRowCount(int(ms.size()));
        for (int r = 0; r < int(ms.size()); ++r) {
            auto* use = new QTableWidgetItem;
            // Without the editable flag the cell takes a tick but no text.
            use->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            use->setCheckState(ms[size_t(r)].used ? Qt::Checked : Qt::Unchecked);
            measures_->setItem(r, 0, use);
            measures_->setItem(r, 1, readOnly(ms[size_t(r)].name));
            // Keeps the default flags, which include editing; the format is the one text the user
            // can change in this table.
            measures_->setItem(r, 2, new QTableWidgetItem(ms[size_t(r)].format));
        }
    }
    fill(time_, logic_.timeDimensionChoices(), logic_.timeDimension());
    fill(dateField_, logic_.dateFieldChoices(), logic_.dateField());
    if (dateFormat_->text() != logic_.dateFormat()) dateFormat_->setText(logic_.dateFormat());

    pushing_ = false;
    pushStatus();
}

// Touches no field the user types in, so it can run on each keystroke without disturbing the
// cursor. Problems come first, then notes: a problem "a" and a note "b" give the lines "a" and
// "Note: b".
void NewFamilyForm::pushStatus() {
    QStringList text = logic_.problems();
    for (const QString& n : logic_.notes()) text << "Note: " + n;
    problems_->setPlainText(text.join('\n'));
    // OK works only while the logic can give a complete description; as the default button it also
    // stops Enter when disabled.
    ok_->setEnabled(logic_.description().has_value());
}

// ---- Check Family ----

CheckFamilyForm::CheckFamilyForm(CheckFamilyLogic& logic, QWidget* parent)
    : QDialog(parent), logic_(logic) {
    setObjectName(QStringLiteral("CheckFamily"));
    setWindowTitle(QStringLiteral("Check Family"));
    setModal(true);
    resize(900, 420);
    auto* main = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Family:"), this));
    family_ = comboBox(this, "cboFamily");
    row->addWidget(family_, 1);
    check_ = button(this, QStringLiteral("Check"), "cmdCheck");
    // Enter runs the check and does not close the window.
    check_->setDefault(true);
    row->addWidget(check_);
    main->addLayout(row);
    findings_ = new QPlainTextEdit(this);
    findings_->setObjectName(QStringLiteral("txtFindings"));
    findings_->setReadOnly(true);
    // Each finding keeps to one line; long ones are reached by scrolling sideways.
    findings_->setLineWrapMode(QPlainTextEdit::NoWrap);
    main->addWidget(findings_, 1);
    verdict_ = new QLabel(this);
    verdict_->setObjectName(QStringLiteral("lblVerdict"));
    main->addWidget(verdict_);
    auto* close = button(this, QStringLiteral("Close"), "cmdClose");
    main->addWidget(close, 0, Qt::AlignRight);

    QObject::connect(family_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (pushing_) return;
        logic_.family = t;
    });
    QObject::connect(check_, &QPushButton::clicked, this, [this] { clickCheck(); });
    // Close accepts, so exec() returns 1 after it and 0 after Esc.
    QObject::connect(close, &QPushButton::clicked, this, [this] { accept(); });
}

void CheckFamilyForm::load() { push(); }

int CheckFamilyForm::exec() {
    load();
    return QDialog::exec();
}

void CheckFamilyForm::clickCheck() {
    // Taken from the box again, because fill() sets it with signals blocked: if logic_.family is
    // not in the list, the box is blank and the logic gets that empty name, in step with the
    // screen.
    logic_.family = family_->currentText();
    logic_.check();
    push();
}

// The flag and the blocked signals in fill() both keep the refill of the list from being stored as
// a choice of family.
void CheckFamilyForm::push() {
    pushing_ = true;
    fill(family_, logic_.families, logic_.family);
    findings_->setPlainText(logic_.lines().join('\n'));
    // checked() is asked first, so the label stays empty until there is a result to judge.
    verdict_->setText(!logic_.checked() ? QString()
                      : logic_.sound()  ? QStringLiteral("The family is sound.")
                                        : QStringLiteral("The family is not sound: change the "
                                                          "rows named above."));
    pushing_ = false;
}

}  // namespace vl::reports
