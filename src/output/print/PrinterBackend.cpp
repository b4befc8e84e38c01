/*
 * Reaches printers through one interface with two implementations: one keeps a QPrinter for each
 * printer it was asked about, the other answers from plain fields and a list of kept jobs.
 * Queries, orientation changes, the properties dialog and printing in the Qt one all go through
 * the same cached object, so what one call sets is still there for the next, apart from what a
 * print sets for itself. An unknown printer name gives zeros, false or Failed, and never throws by
 * itself.
 */
#include "output/print/PrinterBackend.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <exception>
#include <map>

namespace {

class TSystemPrinterBackend : public TPrinterBackend {
public:
    QStringList PrinterNames() const override { return QPrinterInfo::availablePrinterNames(); }
    QString DefaultPrinter() const override { return QPrinterInfo::defaultPrinterName(); }

    int Resolution(const QString& printer) const override
    {
        QPrinter* p = Get(printer);
        return p ? p->resolution() : 0;
    }

    TMarginsMm UnprintableMargins(const QString& printer) const override
    {
        QPrinter* p = Get(printer);
        if (!p)
            return {};
        // pageLayout() returns a copy, so switching it to millimetres changes only how the margins
        // are read here, not the printer's own layout.
        QPageLayout layout = p->pageLayout();
        layout.setUnits(QPageLayout::Millimeter);
        const QMarginsF m = layout.minimumMargins();
        return {m.left(), m.top(), m.right(), m.bottom()};
    }

    void SetOrientation(const QString& printer, bool landscape) override
    {
        if (QPrinter* p = Get(printer))
            p->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    }

    bool Landscape(const QString& printer) const override
    {
        QPrinter* p = Get(printer);
        return p && p->pageLayout().orientation() == QPageLayout::Landscape;
    }

    TPrinterPropertiesResult ShowProperties(const QString& printer, QWidget* parent, QString* error) override
    {
        QPrinter* p = Get(printer);
        if (!p) {
            // The caller may pass no error string; with one, it receives just the printer's name.
            if (error)
                *error = printer;
            return TPrinterPropertiesResult::Failed;
        }
        // The dialog hands its settings to the printer only when accepted.
        try {
            QPrintDialog dialog(p, parent);
            dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
            return dialog.exec() == QDialog::Accepted ? TPrinterPropertiesResult::Accepted
                                                      : TPrinterPropertiesResult::Cancelled;
        } catch (const std::exception& e) {
            if (error)
                *error = QString::fromLocal8Bit(e.what());
            return TPrinterPropertiesResult::Failed;
        }
    }

    bool PrintPage(const TPrintJobPage& page, QString* error) override
    {
        QPrinter* p = Get(page.Printer);
        // Get() can return an object made earlier for a printer the system no longer lists, so the
        // current names are asked again before each job.
        if (!p || !QPrinterInfo::availablePrinterNames().contains(page.Printer)) {
            if (error)
                *error = page.Printer;
            return false;
        }
        p->setDocName(page.DocumentName);
        // Copies are sent as separate jobs by DoPrinting. A count of 2 left over from the
        // properties dialog would turn 3 copies into 6.
        p->setCopyCount(1);
        // The image is placed from the paper's edge.
        p->setFullPage(true);
        // The paper goes in portrait and the orientation below turns it. FuzzyMatch lets a size
        // that is slightly off still match a standard paper.
        p->setPageSize(QPageSize(QSizeF(page.PaperWidthMm, page.PaperHeightMm), QPageSize::Millimeter,
                                 page.PaperName, QPageSize::FuzzyMatch));
        p->setPageOrientation(page.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        QPainter painter;
        // begin() opens the job, so the name, paper and orientation have to be set before it.
        if (!painter.begin(p)) {
            if (error)
                *error = page.Printer;
            return false;
        }
        // The painter works in printer dots: at 300 dpi a millimetre is about 11.81 dots, so a 10
        // mm margin starts near dot 118.
        const double dotsPerMm = p->resolution() / 25.4;
        const QRectF target(page.TargetMm.left() * dotsPerMm, page.TargetMm.top() * dotsPerMm,
                            page.TargetMm.width() * dotsPerMm, page.TargetMm.height() * dotsPerMm);
        // The image may have been rendered at a lower resolution than the printer's, for example
        // 600 against 1200 dpi; drawImage then stretches it to the target, and this hint smooths
        // the result.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, page.Image);
        // Some errors show only when the job is closed, so both end() and the printer's state
        // decide the answer.
        const bool ended = painter.end();
        if ((!ended || p->printerState() == QPrinter::Error) && error)
            *error = page.Printer;
        return ended && p->printerState() != QPrinter::Error;
    }

private:
    // One printer object per printer, made on first use, so what the
    // properties dialog set stays for the run.
    QPrinter* Get(const QString& name) const
    {
        if (name.isEmpty())
            return nullptr;
        auto it = m_printers.find(name);
        if (it != m_printers.end())
            return it->second.get();
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        // A failed lookup is not stored, so a printer added later is found by the next call.
        if (info.isNull())
            return nullptr;
        auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        // The map owns the object and no entry is erased, so the raw pointer stays valid as long
        // as this backend lives.
        QPrinter* raw = printer.get();
        m_printers.emplace(name, std::move(printer));
        return raw;
    }

    // Mutable because const queries such as Resolution() also create printers on first use.
    mutable std::map<QString, std::unique_ptr<QPrinter>> m_printers;
};

}  // namespace

std::unique_ptr<TPrinterBackend> MakeSystemPrinterBackend() { return std::make_unique<TSystemPrinterBackend>(); }

// ---- the fake ----------------------------------------------------------------

const TFakePrinterBackend::Printer* TFakePrinterBackend::Find(const QString& name) const
{
    // The first entry with the name wins. The pointer leads into the Printers vector, so it must
    // not be kept across a change to that list.
    for (const Printer& p : Printers)
        if (p.Name == name)
            return &p;
    return nullptr;
}

QStringList TFakePrinterBackend::PrinterNames() const
{
    QStringList out;
    for (const Printer& p : Printers)
        out << p.Name;
    return out;
}

int TFakePrinterBackend::Resolution(const QString& printer) const
{
    const Printer* p = Find(printer);
    return p ? p->Dpi : 0;
}

TMarginsMm TFakePrinterBackend::UnprintableMargins(const QString& printer) const
{
    const Printer* p = Find(printer);
    return p ? p->Margins : TMarginsMm{};
}

void TFakePrinterBackend::SetOrientation(const QString& printer, bool landscape)
{
    // Find() gives only const access, so the list is walked here; entries sharing a name all
    // change, and an unknown name changes nothing.
    for (Printer& p : Printers)
        if (p.Name == printer)
            p.Landscape = landscape;
}

bool TFakePrinterBackend::Landscape(const QString& printer) const
{
    const Printer* p = Find(printer);
    return p && p->Landscape;
}

TPrinterPropertiesResult TFakePrinterBackend::ShowProperties(const QString& printer, QWidget*, QString* error)
{
    // Counted before the checks, so failed calls count too.
    ++PropertiesShown;
    if (!Find(printer) || PropertiesAnswer == TPrinterPropertiesResult::Failed) {
        if (error)
            *error = PropertiesError.isEmpty() ? printer : PropertiesError;
        return TPrinterPropertiesResult::Failed;
    }
    // The orientation is changed only on acceptance, and the caller can then read it back through
    // Landscape().
    if (PropertiesAnswer == TPrinterPropertiesResult::Accepted)
        SetOrientation(printer, PropertiesLandscape);
    return PropertiesAnswer;
}

bool TFakePrinterBackend::PrintPage(const TPrintJobPage& page, QString* error)
{
    // The limit is compared with the jobs already kept. With FailFromJob 2 the first two jobs pass
    // and the third fails; a failed job is not kept, so the count stays at 2 and later ones fail
    // as well.
    if (!Find(page.Printer) || (FailFromJob >= 0 && int(Jobs.size()) >= FailFromJob)) {
        if (error)
            *error = page.Printer;
        return false;
    }
    Jobs.push_back(page);
    // The callback gets a reference into Jobs, which is valid only until that vector changes.
    if (OnJob)
        OnJob(Jobs.back());
    return true;
}
