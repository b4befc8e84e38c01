/*
 * Shows tone tables on the main picture and ends by keeping or undoing them. The first Show moves
 * the picture out of the view into m_source, and each Show maps from that source or its reduced
 * copy, so successive settings do not pile up. Commit or Restore sets m_done, after which Show,
 * Commit and Restore do nothing.
 */
#include "corrections/levels/LutPreview.h"

#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "corrections/levels/GimpLut.h"
#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TImgView32.h"
#include "shell/mainform/TMainForm.h"

TLutPreview::TLutPreview(TMainForm* form) : m_form(form) {}

const TBitmap32& TLutPreview::Source() const { return m_taken ? m_source : m_form->ImgView->Bitmap(); }

void TLutPreview::TakeSource()
{
    // A second move would replace the original with a mapped preview.
    if (m_taken)
        return;
    m_source = std::move(m_form->ImgView->Bitmap());
    m_taken = true;
}

TLutPreview::~TLutPreview()
{
    // Also covers leaving the command through an exception.
    if (!m_done)
        Restore();
}

void TLutPreview::Show(const TGimpLut& lut)
{
    if (m_done)
        return;
    TakeSource();
    TImgView32& view = *m_form->ImgView;
    if (m_form->IsNornmalSize32(m_source, true)) {
        map_through_lut(lut, m_source, view.Bitmap());
    } else {
        if (m_reduced.Empty()) {
            const QScreen* screen = m_form->screen() ? m_form->screen() : QGuiApplication::primaryScreen();
            const QSize s = screen ? screen->geometry().size() : QSize(1024, 768);
            // A 6000 x 4000 picture on a 1920 x 1080 screen gives k = 0.27 and a copy of 1620 x
            // 1080.
            const double k = std::min(double(s.width()) / m_source.Width(), double(s.height()) / m_source.Height());
            ResizeBitmap32(m_source, m_reduced, std::max(1, int(std::lround(m_source.Width() * k))),
                           std::max(1, int(std::lround(m_source.Height() * k))), TDraftResampler());
            // Taken before the first reduced preview changes the scale; EndReduced puts it back.
            m_scaleBefore = view.Scale();
        }
        map_through_lut(lut, m_reduced, view.Bitmap());
        if (!m_reducedShown) {
            m_reducedShown = true;
            // The copy is drawn larger to keep the photo's size on screen;
            // the zoom label keeps giving the photo's own scale.
            m_form->PreviewReduction = double(m_reduced.Width()) / m_source.Width();
            if (!(m_form->FitButton && m_form->FitButton->isChecked()))
                view.SetScale(m_scaleBefore / m_form->PreviewReduction);
        }
    }
    view.Changed();
    if (m_reducedShown && m_form->FitButton && m_form->FitButton->isChecked())
        m_form->ScaleFitImg();
}

void TLutPreview::EndReduced()
{
    if (!m_reducedShown)
        return;
    m_reducedShown = false;
    m_form->PreviewReduction = 1.0;
    if (m_form->FitButton && m_form->FitButton->isChecked())
        m_form->ScaleFitImg();
    else
        m_form->ImgView->SetScale(m_scaleBefore);
}

void TLutPreview::Commit(const TGimpLut& lut)
{
    if (m_done)
        return;
    // Without a preview the picture never left the view, so it is mapped in place.
    if (m_taken)
        map_through_lut(lut, m_source, m_form->ImgView->Bitmap());
    else
        map_through_lut(lut, m_form->ImgView->Bitmap(), m_form->ImgView->Bitmap());
    m_form->ImgView->Changed();
    // Comes after the full-size picture is back, since the restored scale belongs to it.
    EndReduced();
    m_done = true;
}

void TLutPreview::Restore()
{
    if (m_done)
        return;
    if (m_taken) {
        m_form->ImgView->Bitmap() = std::move(m_source);
        m_form->ImgView->Changed();
    }
    EndReduced();
    m_done = true;
}
