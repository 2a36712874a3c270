/*
 * Draws on a QPrinter through one QPainter, taking points and converting them to device units with
 * scale_. A printer is created, its page set up, and only then handed to QtPrintSurface, whose
 * constructor starts the document; drawing, newPage() and endDocument() follow. Font and text
 * colour are kept as state and apply to later texts. openSystemPrinter() picks the default printer
 * or, without one, a PDF file.
 */
#include "print/qt_print_surface.h"

#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinterInfo>
#include <QRegularExpression>

#include <optional>

#include "app/errors.h"

namespace vl::print {

namespace {

[[noreturn]] void printerError(const QString& what) {
    throw VlError(errnum::kPrinterError, what, QStringLiteral("Printer"));
}

// Full page with zero margins puts the origin at the paper's corner, because the report's
// coordinates already include its margins. Has to run before painting starts on the printer.
void setUpPage(QPrinter& printer, const PageGeometry& page, const QString& title) {
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QSizeF(page.pageWidth, page.pageHeight), QPageSize::Point,
                                  QString(), QPageSize::ExactMatch));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    printer.setDocName(title.isEmpty() ? QStringLiteral("Velmora report") : title);
    printer.setCreator(QStringLiteral("Velmora"));
}

// The kind of a font family as its name tells it, the way fontconfig's own aliases group
// the usual office fonts; nothing for a name that tells none.
std::optional<QFont::StyleHint> familyKind(const QString& family) {
    const QString f = family.toLower();
    auto any = [&f](std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (f.contains(QLatin1String(w))) return true;
        return false;
    };
    // Checked in this order: "Sans Serif" is no serif, "Courier" no roman.
    if (any({"mono", "courier", "consol", "typewriter", "lucida console", "fixed", "terminal"}))
        return QFont::TypeWriter;
    if (any({"sans", "arial", "helvetica", "verdana", "tahoma", "calibri", "segoe", "trebuchet",
             "geneva", "gothic", "franklin", "ms shell dlg"}))
        return QFont::SansSerif;
    if (any({"serif", "times", "roman", "georgia", "garamond", "palatino", "antiqua", "cambria",
             "bookman", "schoolbook", "baskerville", "didot"}))
        return QFont::Serif;
    return std::nullopt;
}

}  // namespace

QString installedFontLike(const QString& family) {
    const std::optional<QFont::StyleHint> kind = familyKind(family);
    if (!kind) return {};
    QFont font(family);
    // The style hint steers the choice when the family is missing, and QFontInfo reports the
    // family actually picked.
    font.setStyleHint(*kind);
    return QFontInfo(font).family();
}

// Throws if the painter cannot start, so a constructed surface has an open document. scale_ is the
// printer's resolution over 72: 1200 dpi gives about 16.67 units per point.
QtPrintSurface::QtPrintSurface(std::unique_ptr<QPrinter> printer) : printer_(std::move(printer)) {
    if (!painter_.begin(printer_.get()))
        printerError(QStringLiteral("The printer could not start the document."));
    scale_ = printer_->resolution() / 72.0;
}

QtPrintSurface::~QtPrintSurface() {
    // Ends a document left open, for example after an exception; the result is dropped because a
    // destructor must not throw.
    if (!ended_ && painter_.isActive()) painter_.end();
}

void QtPrintSurface::setFont(const QString& name, double sizePoints) {
    // A fresh QFont also drops bold, as the interface promises. Qt rejects point sizes of 0 or
    // less, so those become 1.
    font_ = QFont(name);
    font_.setPointSizeF(sizePoints > 0 ? sizePoints : 1);
    painter_.setFont(font_);
}

void QtPrintSurface::setBold(bool bold) {
    font_.setBold(bold);
    painter_.setFont(font_);
}

void QtPrintSurface::setTextColor(unsigned rgb) {
    // Only stored here; drawText() sets it on the pen each time, as drawRule() changes the pen.
    // 0x336699 gives 51, 102, 153.
    textColor_ = QColor(int((rgb >> 16) & 0xff), int((rgb >> 8) & 0xff), int(rgb & 0xff));
}

double QtPrintSurface::textWidth(const QString& text) const {
    if (text.isEmpty()) return 0;
    // Metrics taken for the printer are in its device units, hence the division by scale_ below.
    const QFontMetricsF fm(font_, printer_.get());
    double widest = 0;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest / scale_;
}

void QtPrintSurface::drawText(const QString& text, double x, double yTop) {
    if (text.isEmpty()) return;
    const QFontMetricsF fm(font_, printer_.get());
    painter_.setPen(textColor_);
    // Qt places this text by its baseline, so the ascent is added to the top.
    painter_.drawText(QPointF(x * scale_, yTop * scale_ + fm.ascent()), text);
}

void QtPrintSurface::drawRule(double x1, double y, double x2, double lineWidth) {
    QPen pen(Qt::black);
    // Counted in dots of 1/600 inch: width 5 is 0.6 points, which is 5 units at 600 dpi and 10 at
    // 1200.
    pen.setWidthF(lineWidth * 72.0 / kRuleDotsPerInch * scale_);
    pen.setCapStyle(Qt::FlatCap);
    painter_.setPen(pen);
    painter_.drawLine(QPointF(x1 * scale_, y * scale_), QPointF(x2 * scale_, y * scale_));
    painter_.setPen(QPen(Qt::black));
}

QPainter* QtPrintSurface::picturePainter(double* unitsPerPoint) {
    *unitsPerPoint = scale_;
    return painter_.isActive() ? &painter_ : nullptr;
}

void QtPrintSurface::newPage() {
    if (!printer_->newPage()) printerError(QStringLiteral("The printer could not start a page."));
}

void QtPrintSurface::endDocument() {
    if (ended_) return;
    // Set before ending, so that a second call or the destructor does not try a failed end again.
    ended_ = true;
    if (painter_.isActive() && !painter_.end())
        printerError(QStringLiteral("The printer could not finish the document."));
}

std::unique_ptr<PrintSurface> openPdfPrinter(const QString& path, const PageGeometry& page,
                                             const QString& title) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    setUpPage(*printer, page, title);
    return std::make_unique<QtPrintSurface>(std::move(printer));
}

FileDialogSpec pdfFileDialogSpec(const QString& title) {
    FileDialogSpec spec;
    spec.title = QStringLiteral("Print to PDF File");
    spec.directory = QDir::homePath();
    QString name = title;
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\r\\n]")), QStringLiteral(" "));
    name = name.trimmed();
    spec.fileName = (name.isEmpty() ? QStringLiteral("report") : name) + QStringLiteral(".pdf");
    spec.filter = QStringLiteral("PDF Files (*.pdf)|*.pdf");
    spec.defaultExtension = QStringLiteral(".pdf");
    spec.mustExist = true;  // ask before overwriting an existing file
    return spec;
}

std::unique_ptr<PrintSurface> openSystemPrinter(Interaction& ui, const PageGeometry& page,
                                                const QString& title) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!info.isNull()) {
        auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        setUpPage(*printer, page, title);
        return std::make_unique<QtPrintSurface>(std::move(printer));
    }
    const auto chosen = ui.saveFileDialog(pdfFileDialogSpec(title));
    if (!chosen || chosen->isEmpty()) return nullptr;
    QString path = *chosen;
    // "sales" becomes "sales.pdf", while "sales.v2" already has a suffix and stays as chosen.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    return openPdfPrinter(path, page, title);
}

}  // namespace vl::print
