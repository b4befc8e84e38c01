// The ten retouching tools of the left tool panel, their brush panel, and
// the brushes made at start-up and for every new picture.
#include <QAbstractItemModel>
#include <QAction>
#include <QFrame>
#include <QListWidget>

#include "automation/dispatch/FunctionDispatcher.h"
#include "platform/gr32/TImgView32.h"
#include "retouch/tools/ColorControls.h"
#include "retouch/tools/TBrushShape.h"
#include "retouch/tools/TBrushTools.h"
#include "shell/controls/ImageButton.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/Subsystems.h"
#include "shell/mainform/TMainForm.h"

namespace {

template <class F>
void Guard(F&& f)
{
    DeliverReportingErrors([&] {
        f();
        return true;
    });
}

void AttachBrushTools(TMainForm* f)
{
    // The start-up's instance of the chooser; the shape command makes its own each time.
    RegisterFormFactory("TBrushShape", [](QWidget* mainWindow) -> QWidget* { return new TBrushShape(mainWindow); });
    auto* tools = new TBrushTools(f);
    f->RegisterSidePanel(tools->BrushPanel, [tools] {
        tools->RemoveBrush();
        tools->UpdateSettings(nullptr);
    });

    for (TImageButtonIndex* button : {f->BtBrush, f->btLastik, f->btBluren, f->btSharpen, f->BtDark, f->BtLight,
                                      f->btContrast, f->btSat, f->btColorize, f->btStamp}) {
        if (!button)
            continue;
        button->setEnabled(true);
        QObject::connect(button, &TImageButton::OnClick, tools, [f, tools, button] {
            Guard([&] { f->RunWithOrigin(TCommandOrigin::ToolPanel, [&] { tools->CoolToolBarBrushClick(button); }); });
        });
    }
    if (f->btStamp)
        f->btStamp->setProperty("hint", QStringLiteral("Штамп (источник: Ctrl+щелчок или Alt+щелчок)"));
    // The search and the catalogue reach the same tools by their function
    // ids (the dispatcher presses the button first).
    for (TImageButtonIndex* button : {f->BtBrush, f->btLastik, f->btBluren, f->btSharpen, f->BtDark, f->BtLight,
                                      f->btContrast, f->btSat, f->btColorize, f->btStamp}) {
        if (button)
            RegisterFunctionControl(f, button->objectName(), [tools, button] { tools->BtBrushClick(button); });
    }
    // The view tools release the brush: the ring goes and the view gets its
    // own handlers back (connected after the tools' own handlers).
    for (TImageButtonIndex* button : {f->mtArrow, f->mtHand, f->mtZoom}) {
        if (!button)
            continue;
        QObject::connect(button, &TImageButton::OnClick, tools, [tools] {
            Guard([tools] {
                if (tools->BrushDown() || !tools->BrushPanel->isVisible())
                    return;
                tools->BrushPanel->hide();
                tools->RemoveBrush();
                tools->UpdateSettings(nullptr);
            });
        });
    }

    TImgView32* view = f->ImgView;
    QObject::connect(view, &TImgView32::MouseDown, tools,
                     [tools](Qt::MouseButton b, Qt::KeyboardModifiers m, const QPoint& pos) {
                         if (tools->MouseMode == 1)
                             Guard([&] { tools->MouseDown001(b, m, pos); });
                     });
    QObject::connect(view, &TImgView32::MouseMove, tools, [tools](Qt::MouseButtons b, const QPoint& pos) {
        Guard([&] {
            if (tools->MouseMode == 1)
                tools->MouseMove001(b, pos);
            else if (tools->MouseMode == 2)
                tools->MouseMove000(pos);
            tools->PipetMove(pos);
        });
    });
    QObject::connect(view, &TImgView32::MouseUp, tools, [tools](Qt::MouseButton b, const QPoint& pos) {
        Guard([&] {
            if (tools->MouseMode == 1)
                tools->MouseUp001(b, pos);
            tools->PipetUp(pos);
        });
    });
    QObject::connect(view, &TImgView32::ScaleChanged, tools, [tools](double) { Guard([tools] { tools->SetScale(); }); });

    // Commits rebuild the history list; moves in it change the current row.
    if (f->HList) {
        QObject::connect(f->HList->model(), &QAbstractItemModel::rowsInserted, tools, [f, tools] {
            Guard([f, tools] {
                const int rows = f->HList->count();
                if (rows > 0)
                    tools->AfterCommit(f->HList->item(rows - 1)->text());
            });
        });
        QObject::connect(f->HList, &QListWidget::currentRowChanged, tools,
                         [tools] { Guard([tools] { tools->AfterHistoryChange(); }); });
    }

    // Red eye: the filters' command activates the saturation tool; the
    // panel then takes full desaturation and the command's title.
    if (QAction* redEye = f->Command(QStringLiteral("N80")))
        QObject::connect(redEye, &QAction::triggered, tools, [tools] { Guard([tools] { tools->StartRedEye(); }); });

    f->AddHook(TMainFormStage::Startup, [tools] {
        tools->CreateBrushes();
        tools->FLastChanged = 0;
        {
            const QSignalBlocker block(tools->PalBox);
            tools->PalBox->SetColor(tools->pnlColor->Color());
        }
        tools->UpdateSettings(nullptr);
    });
    f->AddHook(TMainFormStage::NewDocument, [tools] {
        tools->CreateBrushes();
        if (!tools->BrushDown())
            tools->RemoveBrush();
        tools->AfterHistoryChange();
    });
}

}  // namespace

void QvRegister_retouch_tools(TSubsystemRegistry& r)
{
    r.AttachAfterFirstPaint(QStringLiteral("retouch: brush tools"), 900, AttachBrushTools);
}
