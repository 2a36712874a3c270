#pragma once
// The printer behind printing: a QPrinter driven by a QPainter, in points. When the
// desktop has a printer (a default one), pages go to it; without any printer (a Linux
// desktop without CUPS, for example) they go to a PDF file the user chooses through the
// interaction seam's save-file dialog.
//
// openPdfPrinter and openSystemPrinter return nullptr when the user cancelled the file
// choice; they throw VlError (errnum::kPrinterError) when the printer cannot be opened.
// A page that cannot be started throws the same error. The document is ended by
// endDocument() or, failing that, when the surface is destroyed.
#include <QFont>
#include <QPainter>
#include <QPrinter>
#include <QString>

#include <memory>

#include "print/print_surface.h"
#include "print/report_printer.h"
#include "ui/interaction.h"

namespace vl::print {

class QtPrintSurface : public PrintSurface {
  public:
    // Takes the printer (its page set up by the caller) and starts the document on it.
    explicit QtPrintSurface(std::unique_ptr<QPrinter> printer);
    ~QtPrintSurface() override;

    void setFont(const QString& name, double sizePoints) override;
    void setBold(bool bold) override;
    void setTextColor(unsigned rgb) override;
    double textWidth(const QString& text) const override;
    void drawText(const QString& text, double x, double yTop) override;
    void drawRule(double x1, double y, double x2, double lineWidth) override;
    void newPage() override;
    void endDocument() override;
    QPainter* picturePainter(double* unitsPerPoint) override;

    QPrinter& printer() { return *printer_; }

    // The printer's dots per inch that the rule's draw width is counted in.
    static constexpr double kRuleDotsPerInch = 600;

  private:
    std::unique_ptr<QPrinter> printer_;
    QPainter painter_;
    QFont font_;
    QColor textColor_ = Qt::black;
    double scale_ = 1;  // device units per point
    bool ended_ = false;
};

// The installed font a font family that this desktop lacks falls back to: fontconfig's
// match for the family with the style hint of its kind (serif, sans serif, typewriter),
// which a family's name tells ("Times New Roman" is a serif, "Arial" a sans serif,
// "Courier New" a typewriter font). Empty when the name tells no kind: such a font is
// not replaced without asking.
QString installedFontLike(const QString& family);

// A printer writing a PDF file at `path` with pages of the given size.
std::unique_ptr<PrintSurface> openPdfPrinter(const QString& path, const PageGeometry& page,
                                             const QString& title);

// The default printer when there is one, otherwise a PDF file chosen through `ui`
// ("Print to PDF File", proposed name: the report title + ".pdf").
std::unique_ptr<PrintSurface> openSystemPrinter(Interaction& ui, const PageGeometry& page,
                                                const QString& title);

// The file dialog of the PDF choice.
FileDialogSpec pdfFileDialogSpec(const QString& title);

}  // namespace vl::print
