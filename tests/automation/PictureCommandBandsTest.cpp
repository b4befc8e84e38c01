// Every picture command a macro replays runs on a photo whose pixels the
// view shares with its history and base copies. A routine that asks the
// picture for writing access inside its parallel bands takes a lock on each
// row, and the band that comes first copies the whole shared picture while
// the others wait: the routines take their row pointers before their loops.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <exception>

#include "automation/MacroOperationTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/BandAccessCounts.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "support/MainFormFixture.h"

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 900;

// The pieces a recording of the command would hold: a balanced setting moved
// a third of the way to its top, so the command changes the photo; a size
// that follows the picture is half the photo's.
QStringList PiecesFor(const TMacroOperationDef& d)
{
    QStringList pieces;
    for (int i = 0; i < d.PieceCount(); ++i) {
        const TMacroParamDef* p = d.ParamAtPiece(i);
        const bool number = p->type == TMacroParamType::Integer || p->type == TMacroParamType::Real;
        QString v = p->defaultValue ? QString::fromUtf8(p->defaultValue) : QString();
        if (number && !p->defaultValue)
            v = QString::number(kHeight / 2);
        else if (number && p->HasRange() && p->minValue < 0 && v.toDouble() == 0)
            v = QString::number(std::lround(p->maxValue / 3));
        pieces << v;
    }
    return pieces;
}

class PictureCommandBandsTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        // Messages a command shows are answered with Cancel; the check is
        // about the pixel routines, not the questions.
        SetDialogHandler([](const TDialogRequest&) { return TDialogAnswer{}; });
        MainFormFixture::SetUp();
    }
    void TearDown() override
    {
        MainFormFixture::TearDown();
        SetDialogHandler({});
    }
};

TEST_F(PictureCommandBandsTest, NoCommandAsksThePictureForRowsInsideItsBands)
{
    TIEBitmap photo(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            photo.SetPixel(x, y, uint8_t(x * 7 + y), uint8_t(y * 5 + 40), uint8_t((x ^ y) & 0xFF));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    QString error;
    ASSERT_TRUE(SaveImageFile(path, photo, TImageIOParams{}, &error)) << error.toStdString();
    form->OpenNewFile(path);
    ASSERT_TRUE(form->HasPicture());
    const TBitmap32 opened = form->ImgView->Bitmap();

    QStringList offenders;
    QStringList played;
    for (const TMacroOperationDef& d : MacroOperationTable()) {
        // A chain of effects, clips or pictures needs its tail of pieces.
        // The scroll waits for its paper to be chosen in a window of its own.
        if (d.variableTail || d.id == int(TMacroOperationId::Svit))
            continue;
        // Each command starts from the photo as opened, shared with its copies.
        form->ImgView->Bitmap() = opened;
        form->BaseBitmap = opened;
        form->ImgView->Changed();
        // Fading needs a change before it: the negative.
        if (d.id == int(TMacroOperationId::Fade)) {
            QString invertError;
            ASSERT_TRUE(form->RunMacroOperation(int(TMacroOperationId::Invert), {}, &invertError))
                << invertError.toStdString();
        }
        const long accessesBefore = qv::InBandWriteAccesses();
        const long copiesBefore = qv::InBandCopies();
        bool ok = false;
        QString stepError;
        try {
            ok = form->RunMacroOperation(d.id, PiecesFor(d), &stepError);
        } catch (const std::exception&) {
            ok = false;
        }
        const long accesses = qv::InBandWriteAccesses() - accessesBefore;
        const long copies = qv::InBandCopies() - copiesBefore;
        const QString name = QStringLiteral("%1 %2").arg(d.id).arg(MacroOperationName(d.id));
        if (ok)
            played << name;
        if (accesses != 0)
            offenders << QStringLiteral("%1: %2 accesses, %3 copies").arg(name).arg(accesses).arg(copies);
    }
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(QLatin1Char('\n')).toStdString();
    // Most commands play from their recorded settings alone; the ones that
    // need a picked file or a chain of effects are run by their own tests.
    EXPECT_GE(played.size(), 30) << played.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
