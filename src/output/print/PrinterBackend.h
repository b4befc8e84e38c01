#pragma once

// The printers the print page talks to. The page asks for names, the
// default printer, a printer's resolution and unprintable margins, shows a
// printer's properties and sends a page image as one print job. The system
// implementation goes through Qt's print support (CUPS on Linux); tests and
// benchmarks use the fake, which keeps what it was sent.

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

struct TMarginsMm {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// One page sent to a printer. The paper is given portrait; with Landscape
// the page is turned and TargetMm is measured on the turned page. TargetMm
// is where Image lands, in millimetres from the paper's top-left corner
// (the paper's edge, not the printable area's).
struct TPrintJobPage {
    QString Printer;
    QString DocumentName;
    QString PaperName;
    double PaperWidthMm = 0, PaperHeightMm = 0;
    bool Landscape = false;
    QRectF TargetMm;
    QImage Image;
};

enum class TPrinterPropertiesResult { Accepted, Cancelled, Failed };

class TPrinterBackend {
public:
    virtual ~TPrinterBackend() = default;
    // The system's printers in the system's order.
    virtual QStringList PrinterNames() const = 0;
    // The system's current printer; empty when there is none.
    virtual QString DefaultPrinter() const = 0;
    // Horizontal resolution in dots per inch; 0 when the printer is unknown.
    virtual int Resolution(const QString& printer) const = 0;
    // The margins the printer cannot print on, in millimetres.
    virtual TMarginsMm UnprintableMargins(const QString& printer) const = 0;
    // The printer's orientation follows the page.
    virtual void SetOrientation(const QString& printer, bool landscape) = 0;
    virtual bool Landscape(const QString& printer) const = 0;
    // The printer's own settings dialog. Failed sets *error.
    virtual TPrinterPropertiesResult ShowProperties(const QString& printer, QWidget* parent, QString* error) = 0;
    // One print job of one page; false with *error when it could not be sent.
    virtual bool PrintPage(const TPrintJobPage& page, QString* error) = 0;
};

// The system's printers through Qt.
std::unique_ptr<TPrinterBackend> MakeSystemPrinterBackend();

// A printer list for tests: given names, resolution and margins; every job
// is kept.
class TFakePrinterBackend : public TPrinterBackend {
public:
    struct Printer {
        QString Name;
        int Dpi = 300;
        TMarginsMm Margins;
        bool Landscape = false;
    };
    std::vector<Printer> Printers;
    QString Default;
    std::vector<TPrintJobPage> Jobs;
    // The properties dialog's answer, the orientation it leaves, and a
    // failure text for TPrinterPropertiesResult::Failed.
    TPrinterPropertiesResult PropertiesAnswer = TPrinterPropertiesResult::Cancelled;
    bool PropertiesLandscape = false;
    QString PropertiesError;
    int PropertiesShown = 0;
    // Jobs fail from this number of jobs on (-1: never).
    int FailFromJob = -1;
    // Called after every job is kept (a test may cancel or remove printers).
    std::function<void(const TPrintJobPage&)> OnJob;

    QStringList PrinterNames() const override;
    QString DefaultPrinter() const override { return Default; }
    int Resolution(const QString& printer) const override;
    TMarginsMm UnprintableMargins(const QString& printer) const override;
    void SetOrientation(const QString& printer, bool landscape) override;
    bool Landscape(const QString& printer) const override;
    TPrinterPropertiesResult ShowProperties(const QString& printer, QWidget* parent, QString* error) override;
    bool PrintPage(const TPrintJobPage& page, QString* error) override;

private:
    const Printer* Find(const QString& name) const;
};
