#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QPainter;
class TIniFile;

// The slide show's options, section [Slide] of Confyg.ini.
struct TSlideOptions {
    bool Repeat = false;   // start again after the last photo
    bool Cursor = false;   // hide the mouse cursor
    bool Auto = false;     // timed changes
    int Time = 0;          // seconds between timed changes as stored
    QColor Color = Qt::black;
    int Single = 0;        // -2 random, -1 one after another, 0..10 that transition
};

constexpr int kSlideTransitionCount = 11;
constexpr int kSlideRandom = -2;
constexpr int kSlideSequential = -1;

// The names of the transitions in list order ("Растворение"... "Диагональ").
const QStringList& SlideTransitionNames();

// Reads the options; absent or unreadable values take the defaults above.
TSlideOptions LoadSlideOptions(const TIniFile& ini);
// The options of the user's Confyg.ini, read afresh.
TSlideOptions LoadSlideOptions();
void StoreSlideOptions(TIniFile& ini, const TSlideOptions& options);
// Writes them into the user's Confyg.ini; false with a reason.
bool SaveSlideOptions(const TSlideOptions& options, QString* error = nullptr);
// Milliseconds between timed changes: Time clamped to 1..100 s.
int SlideIntervalMs(const TSlideOptions& options);

// Colours as text, the way the options store them: a name of the table
// ("clBlack", "clWhite"...) or a number (decimal, or "$00BBGGRR" hex) of
// the 0x00BBGGRR form.
QString SlideColorToString(const QColor& color);
bool SlideColorFromString(const QString& text, QColor& color);

// The order of a slide show over a list of files: which file a step shows
// and with which transition. Missing files cost a step, GIF, PSD and camera
// RAW files are passed over within the step.
class TSlideSequence {
public:
    enum class TKind { Show, Nothing, Close };
    struct TStep {
        TKind Kind = TKind::Nothing;
        QString File;
        int Transition = 0;
    };
    using TExists = std::function<bool(const QString&)>;

    TSlideSequence(QStringList files, const TSlideOptions& options, TExists exists = {});

    // The next step (ShowNextSlide).
    TStep Next();
    // Back one photo before the next step; the first photo stays the first.
    void Back();
    // True for the files a show passes over (".GIF", ".PSD", camera RAW).
    static bool IsPassedOver(const QString& fileName);

    int Num() const { return m_num; }
    void SetRandomSeed(quint32 seed) { m_seed = seed; }

private:
    int ChooseTransition();
    QStringList m_files;
    TSlideOptions m_options;
    TExists m_exists;
    int m_num = 0;
    int m_trans = 0;
    quint32 m_seed = 0;
};

// The picture of a slide: decoded at reduced size toward the screen (JPEG
// scales while decoding) and fitted into it, upright by its EXIF
// orientation. Null with *error when the file cannot be read.
QImage LoadSlidePicture(const QString& path, QSize screen, QString* error = nullptr);

// Paints a moment of transition `kind` (0..10) from picture `from` to `to`
// (both the size of the target) at progress t in [0, 1]; t = 1 is `to`.
// The random transitions take their order from `seed`.
void PaintSlideTransition(QPainter& p, int kind, const QImage& from, const QImage& to, double t, quint32 seed = 1);
