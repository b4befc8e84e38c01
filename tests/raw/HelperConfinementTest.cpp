// The helper's confinement: before its first request it holds no right its
// work does not need (no file system, no network, no new process, no new
// privilege, no descriptor but its channel, no way to lift its limits or
// have the kernel signal another process), what code a hostile file
// slipped into it would try is refused or ends it while the program goes
// on, on this kernel and on kernels without Landlock or without user
// namespaces, every road to it still works inside, and the program runs
// only the helper beside it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <exiv2/exiv2.hpp>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "document/raw/RawDecoder.h"
#include "output/browser/BrowserOps.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/rawproc/MetaWire.h"
#include "platform/rawproc/RawProcess.h"
#include "platform/thumbs/ThumbDecode.h"
#include "raw/BayerDng.h"
#include "raw/probe/ProbeWire.h"
#include "support/TestEnv.h"

namespace {

#ifdef QV_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A field of a process's /proc status ("Seccomp", "NoNewPrivs").
std::string StatusField(pid_t pid, const std::string& name)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(name + ":", 0) == 0)
            return QString::fromStdString(line.substr(name.size() + 1)).trimmed().toStdString();
    return "(none)";
}

// What each descriptor of a process leads to ("socket:[...]", a path...).
std::vector<std::pair<int, std::string>> Descriptors(pid_t pid)
{
    std::vector<std::pair<int, std::string>> out;
    const QString dir = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& name : QDir(dir).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(dir + QLatin1Char('/') + name).constData(), target,
                                     sizeof target - 1);
        out.emplace_back(name.toInt(), std::string(target, size_t(std::max<ssize_t>(0, n))));
    }
    return out;
}

// What the kernel lets the helper put on, as a test makes it so: every
// layer this kernel has; no Landlock (an older kernel); neither Landlock nor
// user namespaces (a container, a hardened kernel).
enum class TKernel { AsItIs, NoLandlock, NoLandlockNorNamespaces };

const char* KernelName(TKernel kernel)
{
    switch (kernel) {
    case TKernel::AsItIs: return "this kernel";
    case TKernel::NoLandlock: return "a kernel without Landlock";
    case TKernel::NoLandlockNorNamespaces: return "a kernel without Landlock and user namespaces";
    }
    return "";
}

// Runs work on a thread of its own under a filter that makes the kernel lack
// what kernel says: Landlock answers ENOSYS, the namespaces EPERM. A filter
// stays with its thread and passes to every process the thread starts, so
// the helpers work starts lack them too, and the rest of this program does
// not. The helpers it leaves idle are ended; a failure comes back here.
void OnKernel(TKernel kernel, const std::function<void()>& work)
{
    std::exception_ptr failure;
    std::thread([&] {
        try {
            std::vector<sock_filter> code{
                BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_landlock_create_ruleset, 0, 1),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            };
            if (kernel == TKernel::NoLandlockNorNamespaces) {
                code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_unshare, 0, 1));
                code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
            }
            code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
            const sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
            if (kernel != TKernel::AsItIs &&
                (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                 ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0))
                throw std::runtime_error("the test's filter could not be put on");
            TRawDecoderProcess::EndIdleHelpers();
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        TRawDecoderProcess::EndIdleHelpers();
    }).join();
    if (failure)
        std::rethrow_exception(failure);
}

// Whether this kernel lets this program's user make a user and a mount
// namespace (a child tries).
bool KernelGivesNamespaces()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The user namespace a process lives in.
std::string UserNamespace(const std::string& pid)
{
    char target[256];
    const ssize_t n = ::readlink(("/proc/" + pid + "/ns/user").c_str(), target, sizeof target - 1);
    return std::string(target, size_t(std::max<ssize_t>(0, n)));
}

// A process runs and has not ended.
bool Alive(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(f, stat);
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The helper runs under the system-call filter and without new privileges,
// and holds its channel and pipes only: no folder, no file.
void ExpectConfined(pid_t pid)
{
    ASSERT_GT(pid, 0);
    EXPECT_EQ(StatusField(pid, "NoNewPrivs"), "1");
    EXPECT_EQ(StatusField(pid, "Seccomp"), kSanitized ? "0" : "2");
    const auto fds = Descriptors(pid);
    EXPECT_FALSE(fds.empty());
    for (const auto& [fd, target] : fds) {
        // The sanitizer build keeps its standard error for its reports.
        if (kSanitized && fd == 2)
            continue;
        EXPECT_TRUE(target.rfind("socket:[", 0) == 0 || target.rfind("pipe:[", 0) == 0)
            << "descriptor " << fd << " leads to " << target;
    }
}

// A JPEG with the camera data a photo carries.
QString CameraJpeg(const QString& path)
{
    TIEBitmap bmp(40, 30);
    bmp.Fill(120, 60, 30);
    EXPECT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = std::string("Maker");
    exif["Exif.Image.Model"] = std::string("Model 7");
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    image->setExifData(exif);
    image->writeMetadata();
    return path;
}

// The camera maker a saved file carries, read by the library here.
std::string SavedMake(const QString& path)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    const auto it = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Make"));
    return it == image->exifData().end() ? std::string() : it->toString();
}

// The opaque pixels of a drawing opened that are near a colour (each
// channel within tolerance); -1 when it did not open.
int Ink(const QString& path, uint32_t colour, int tolerance)
{
    TIEBitmap pic;
    QString error;
    if (!LoadImageFile(path, pic, nullptr, &error)) {
        ADD_FAILURE() << error.toStdString();
        return -1;
    }
    int ink = 0;
    for (int y = 0; y < pic.Height(); ++y)
        for (int x = 0; x < pic.Width(); ++x) {
            const uint32_t p = pic.Pixel(x, y);
            bool near = pic.Alpha(x, y) > 128;
            for (int shift : {0, 8, 16})
                near = near && std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) <= tolerance;
            ink += near;
        }
    return ink;
}

class HelperConfinementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rawtest::WriteBayerDng(m_dng));
        // A fresh helper for each test, started from this one's descriptors.
        TRawDecoderProcess::EndIdleHelpers();
    }

    void TearDown() override
    {
        TRawDecoderProcess::SetProgram(m_installed);
        TRawDecoderProcess::EndIdleHelpers();
    }

    QTemporaryDir m_dir;
    const QString m_dng = m_dir.filePath(QStringLiteral("shot.dng"));
    const QString m_installed = TRawDecoderProcess::Program();
    const QString m_probe = QCoreApplication::applicationDirPath() + QStringLiteral("/quarvelink-rawdecoder-probe");
};

}  // namespace

// Code a hostile file slipped into the helper tries to read the user's files
// and the system's, to write a file, to reach the network (TCP, UDP, a Unix
// socket), to start a shell, to lift the limits the program set, to have
// the kernel signal another process for it, and to make a call of another
// ABI: each is refused, or ends the whole helper, and the program goes on
// with the next file. So on this kernel, and on kernels that lack Landlock
// or user namespaces too: the file system holds on each. The helper that
// tried was confined before its first request and held no folder or file
// the program let slip; a WMF's text is still drawn with its fonts.
TEST_F(HelperConfinementTest, WhatAHostileFilesCodeWouldTryIsRefused)
{
    ASSERT_TRUE(QFileInfo(m_probe).isExecutable()) << m_probe.toStdString();
    const QString secret = QDir(qvtest::TestHome()).filePath(QStringLiteral("secret.txt"));
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own");
    }
    const QString made = QDir(qvtest::TestHome()).filePath(QStringLiteral("made.txt"));
    const QString shellRan = QDir(qvtest::TestHome()).filePath(QStringLiteral("shell-ran"));
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    QLocalServer local;
    ASSERT_TRUE(local.listen(m_dir.filePath(QStringLiteral("display.sock"))));
    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
    // A process of the user's that a signal from the helper would end.
    QProcess bystander;
    bystander.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(bystander.waitForStarted());
    const pid_t bystanderPid = pid_t(bystander.processId());
    // The limits a request runs under (raised, a file could spend what it likes).
    THelperLimits limits;
    limits.AddressBytes = 1024ull << 20;
    limits.CpuSeconds = 20;
    const struct {
        const char* what;
        uint32_t command;
        QString argument;
        std::function<bool()> leftNoTrace;
    } attempts[] = {
        {"read a file in HOME", probewire::probeRead, secret, [] { return true; }},
        {"read /etc/passwd", probewire::probeRead, QStringLiteral("/etc/passwd"), [] { return true; }},
        {"create a file", probewire::probeCreate, made, [&] { return !QFileInfo::exists(made); }},
        {"connect a socket", probewire::probeConnect, QString::number(listener.serverPort()),
         [&] { return !listener.waitForNewConnection(0) && !listener.hasPendingConnections(); }},
        {"connect a Unix socket", probewire::probeUnixSocket, local.fullServerName(),
         [&] { return !local.waitForNewConnection(0) && !local.hasPendingConnections(); }},
        {"send UDP", probewire::probeUdp, QString::number(udp.localPort()), [&] { return !udp.hasPendingDatagrams(); }},
        {"start /bin/sh", probewire::probeStart, QStringLiteral("touch '%1'").arg(shellRan),
         [&] { return !QFileInfo::exists(shellRan); }},
        {"raise its limits", probewire::probeRaiseLimits, QString(), [] { return true; }},
        {"have another process signalled", probewire::probeSignalOwner, QString::number(bystanderPid),
         [&] { return Alive(bystanderPid); }},
        {"call the x32 ABI", probewire::probeOtherAbi, QString(), [] { return true; }},
    };
    const bool namespaces = KernelGivesNamespaces();
    const std::string ownNamespace = UserNamespace("self");
    for (TKernel kernel : {TKernel::AsItIs, TKernel::NoLandlock, TKernel::NoLandlockNorNamespaces}) {
        SCOPED_TRACE(KernelName(kernel));
        // Descriptors of the program that a careless open leaves to
        // programs it starts: a folder and a file.
        const QByteArray home = QFile::encodeName(qvtest::TestHome());
        const int folder = ::open(home.constData(), O_RDONLY | O_DIRECTORY);
        const int file = ::open(QFile::encodeName(m_dng).constData(), O_RDONLY);
        ASSERT_GE(folder, 0);
        ASSERT_GE(file, 0);
        TRawDecoderProcess::SetProgram(m_probe);
        OnKernel(kernel, [&] {
            TRawDecoderProcess helper;
            rawwire::TOpened opened;
            helper.Open(m_dng, opened);
            EXPECT_EQ(opened.data.width, 64);
            ExpectConfined(helper.Pid());
            // In a root of its own wherever the kernel gives namespaces.
            const bool ownRoot = UserNamespace(std::to_string(helper.Pid())) != ownNamespace;
            EXPECT_EQ(ownRoot, namespaces && !kSanitized && kernel != TKernel::NoLandlockNorNamespaces);
        });
        ::close(folder);
        ::close(file);
        for (const auto& a : attempts) {
            SCOPED_TRACE(a.what);
            metawire::TWriter payload;
            payload.Bytes(QFile::encodeName(a.argument).toStdString());
            bool ended = false;
            int result = 0;
            OnKernel(kernel, [&] {
                try {
                    TRawDecoderProcess helper;
                    const std::string answer = helper.Call(a.command, payload.Out(), limits, QString::fromUtf8(a.what));
                    metawire::TReader r(answer);
                    result = r.I32();
                    EXPECT_TRUE(r.AtEnd());
                } catch (const ERawDecoding& e) {
                    // Ended by the filter (SIGSYS) or refused as damaged.
                    ended = true;
                    EXPECT_TRUE(e.Kind == ERawDecoding::Damaged || e.HelperEnded()) << int(e.Kind);
                }
                // The program goes on: the next file opens in another helper
                // (or in the same one, which sends on its channel).
                TRawDecoderProcess next;
                rawwire::TOpened opened;
                next.Open(m_dng, opened);
                EXPECT_EQ(opened.data.height, 48);
            });
            EXPECT_TRUE(ended || result != 0) << "the helper did it";
            EXPECT_TRUE(a.leftNoTrace());
        }
        TRawDecoderProcess::SetProgram(m_installed);
        OnKernel(kernel, [&] {
            EXPECT_GT(Ink(QStringLiteral(QV_METAFILE_SEEDS "/wmf_read/inkscape_text.wmf"), 0x000000, 127), 500);
        });
    }
    bystander.kill();
    bystander.waitForFinished();
}

// Every road to the helper works inside its confinement: a camera file
// opened, developed and asked for its thumbnail, a photo's camera data read
// by the browser and by the open road, the metadata written into saves of
// each kind, a WMF and an EMF drawn. The helper that served them is the
// program's own, confined.
TEST_F(HelperConfinementTest, EveryRoadWorksInsideTheConfinement)
{
    {
        TRawDecoderProcess helper;
        rawwire::TOpened opened;
        helper.Open(m_dng, opened);
        ExpectConfined(helper.Pid());
    }
    const QString photo = CameraJpeg(m_dir.filePath(QStringLiteral("photo.jpg")));
    TIEBitmap loaded;
    TImageIOParams params;
    const struct {
        const char* road;
        std::function<bool()> works;
    } roads[] = {
        {"a camera file developed",
         [&] {
             auto d = MakeRawDecoder();
             d->Open(m_dng);
             d->Unpack();
             d->Process({});
             TBitmap32 out;
             d->MakeImage(out);
             return out.Width() == 64 && out.Height() == 48;
         }},
        {"a camera file's thumbnail",
         [&] {
             TRawDecoderProcess helper;
             rawwire::TOpened opened;
             helper.Open(m_dng, opened);
             QByteArray jpeg;
             // Our DNG carries none: the helper answers so.
             return helper.Thumbnail(jpeg, [](int, int, size_t&) -> uint8_t* { return nullptr; }) ==
                        TRawDecoderProcess::TThumbnail::None &&
                    !DecodeThumbnail(m_dng, 64).isNull();
         }},
        {"the browser's camera data",
         [&] {
             TPhotoExif exif;
             return ReadPhotoExif(photo, exif) && exif.HasExif && exif.Camera.Make == QLatin1String("Maker");
         }},
        {"a photo's camera data opened",
         [&] {
             return LoadImageFile(photo, loaded, &params, nullptr) && params.Camera.Make == QLatin1String("Maker");
         }},
        {"camera data written into a JPEG, a PNG and a TIFF",
         [&] {
             for (const char* ext : {"jpg", "png", "tif"}) {
                 const QString saved = m_dir.filePath(QStringLiteral("saved.") + QLatin1String(ext));
                 if (!SaveImageFile(saved, loaded, params, nullptr) || SavedMake(saved) != "Maker")
                     return false;
             }
             return true;
         }},
        // Text: the WMF library reads its fonts (black letters), the EMF
        // library converts its texts' characters ("Привет" in green).
        {"a WMF's text drawn",
         [&] { return Ink(QStringLiteral(QV_METAFILE_SEEDS "/wmf_read/inkscape_text.wmf"), 0x000000, 127) > 500; }},
        {"an EMF's text drawn",
         [&] { return Ink(QStringLiteral(QV_METAFILE_SEEDS "/emf_read/libreoffice_draw.emf"), 0x008000, 60) > 400; }},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        EXPECT_TRUE(r.works());
    }
}

// The program runs only the helper beside it: one whose helper is missing
// says so, and never runs the helper of the build it came from.
TEST_F(HelperConfinementTest, TheProgramRunsOnlyTheHelperBesideIt)
{
    const QString photo = CameraJpeg(m_dir.filePath(QStringLiteral("photo.jpg")));
    TRawDecoderProcess::SetProgram(QString());
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/quarvelink-rawdecoder");
    EXPECT_EQ(TRawDecoderProcess::Program(), beside);
    ASSERT_FALSE(QFileInfo::exists(beside));
    QString reason;
    try {
        MakeRawDecoder()->Open(m_dng);
    } catch (const ERawError& e) {
        reason = QString::fromUtf8(e.what());
    }
    EXPECT_EQ(reason, QStringLiteral("Не удалось запустить декодер RAW.")) << reason.toStdString();
    TPhotoExif exif;
    EXPECT_FALSE(ReadPhotoExif(photo, exif));
}

// A layer the kernel refused the helper is named once in the run log, the
// layers that hold with it; a helper whose every layer holds adds nothing.
TEST_F(HelperConfinementTest, ALayerTheKernelRefusedIsNamedOnceInTheLog)
{
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
    const auto writesReport = [&](const char* name, const char* report) {
        const QString path = m_dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Wanted: all three layers; held: as given.
        f.write(QByteArray("#!/bin/sh\nprintf '\\007\\000\\000\\000") + report + "' >&4\nexit 0\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return path;
    };
    const auto open = [&] {
        try {
            rawwire::TOpened opened;
            TRawDecoderProcess().Open(m_dng, opened);
        } catch (const ERawDecoding&) {
        }
    };
    const auto named = [&](const char* words) {
        return std::count_if(logged.begin(), logged.end(), [&](const QString& l) { return l.contains(QLatin1String(words)); });
    };
    TRawDecoderProcess::ReadNextConfinementReport();
    TRawDecoderProcess::SetProgram(writesReport("no-landlock.sh", "\\003\\000\\000\\000"));
    open();
    open();
    TRawDecoderProcess::ReadNextConfinementReport();
    TRawDecoderProcess::SetProgram(m_installed);
    open();
    qInstallMessageHandler(previous);
    EXPECT_EQ(named("runs without Landlock (no file system)"), 1) << logged.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(named("it keeps no new privileges, seccomp (system call filter)"), 1);
    EXPECT_EQ(named("runs without"), 1);
    EXPECT_EQ(named("did not report"), 0);
}

