/*
 * Runs one tracking session from InitSDK to FinalSDK. InitSDK reads the settings, makes the ids,
 * collects the system information and starts a worker thread; after that the Send methods build a
 * text and hand it to Queue, which records it in m_messages and passes it to the worker. The Send
 * methods that queue do nothing until m_initComplete is set, so InitSDK must succeed first.
 * FinalSDK queues a farewell, stops the worker and returns the object to its starting state, ready
 * for another InitSDK. SendUnistallEvent stands apart and posts directly, without the worker.
 */
#include "online/tracking/TTrackingAPI.h"

#include <QRandomGenerator>
#include <QUrl>

#include "online/net/HttpClient.h"
#include "online/tracking/SystemInfo.h"
#include "online/tracking/TrackingFormat.h"
#include "online/tracking/TrackingThread.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

const QString kDisabled = QStringLiteral("TrackingDisabled");
const QString kAddress = QStringLiteral("TrackingAddress");
const QString kAllowed = QStringLiteral("TrackingAllowed");
const QString kInstallId = QStringLiteral("TrackingInstallID");

// Four 32-bit words from the system's random source make 16 bytes, written as 32 upper-case
// hexadecimal digits. Nothing about the machine goes into them.
QString NewInstallId()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex().toUpper());
}

}  // namespace

// The object is built on the first call and destroyed at process exit, where its destructor stops
// a worker that is still there.
TTrackingAPI& TrackingAPI()
{
    static TTrackingAPI api;
    return api;
}

TTrackingSettings ReadTrackingSettings()
{
    TTrackingSettings settings;
    try {
        TRegistry reg;
        if (!OpenProgramRegistryKey(&reg))
            return settings;
        settings.Address = reg.ReadString(kAddress).trimmed();
        if (reg.ValueExists(kAllowed)) {
            // A stored value that cannot be read as a bool counts as not allowed. The inner try
            // keeps that failure local, so the installation id below is still read.
            try {
                settings.Allowed = reg.ReadBool(kAllowed);
            } catch (...) {
                settings.Allowed = false;
            }
        }
        settings.InstallId = reg.ReadString(kInstallId).trimmed();
        if (settings.InstallId.isEmpty()) {
            // The id goes into settings before it is written, so if the write throws, this run
            // still uses it.
            settings.InstallId = NewInstallId();
            reg.WriteString(kInstallId, settings.InstallId);
        }
    } catch (...) {
    }
    if (settings.InstallId.isEmpty())
        settings.InstallId = NewInstallId();  // this run only
    return settings;
}

QString TrackingEndpoint(const TTrackingSettings& settings)
{
    if (!settings.Allowed || settings.Address.isEmpty())
        return {};
    QString address = settings.Address;
    // The slash is added only when missing, so an address ending in "track" and one ending in
    // "track/" both end in "track/gate.php".
    if (!address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    const QString endpoint = address + QStringLiteral("gate.php");
    // The finished address is checked rather than the stored one, and a refused address looks to
    // callers just like sending switched off: an empty string.
    return IsAllowedHttpAddress(QUrl(endpoint)) ? endpoint : QString();
}

// m_windowTimes has to exist before the body runs, because ResetState calls Clear on it.
TTrackingAPI::TTrackingAPI() : m_windowTimes(std::make_unique<TWindowTimesHelper>()) { ResetState(); }

TTrackingAPI::~TTrackingAPI()
{
    // Passes a wait of 0, unlike FinalSDK, which gives the worker CloseWaitMs.
    if (m_thread)
        m_thread->Stop(0);
}

// Leaves m_messages, m_lastLogFile and m_lastEventName alone, so they can still be asked for after
// FinalSDK; InitSDK clears the first two when a new run starts. Resetting m_thread destroys the
// worker, so anything needed from it must be read before.
void TTrackingAPI::ResetState()
{
    m_initComplete = false;
    m_projectId.clear();
    m_projectVersion.clear();
    m_projectABVersion.clear();
    m_hardId.clear();
    m_macId.clear();
    m_sessionId.clear();
    m_firstException = true;
    m_thread.reset();
    m_windowTimes->Clear();
    CanSendEventsByUser = true;
}

QDateTime TTrackingAPI::Now() const { return Clock ? Clock() : QDateTime::currentDateTime(); }

bool TTrackingAPI::IsEnabledAPIInRegistry()
{
    // Opening the key also creates it on a new machine, which is what tells
    // the main window later that no placement has been saved yet.
    try {
        TRegistry reg;
        if (!OpenProgramRegistryKey(&reg))
            return true;
        // Only the presence of the value counts; its type and content are not read. A key that
        // cannot be opened, or an exception, counts as enabled.
        return !reg.ValueExists(kDisabled);
    } catch (...) {
        return true;
    }
}

bool TTrackingAPI::InitSDK(const QString& projectId, const QString& projectVersion, const QString& userAddId,
                           const QString& pathForLogs, const QString&, const QString& projectABVersion)
{
    // A second call during a run keeps the running session and ignores the new arguments.
    if (m_initComplete)
        return true;
    if (!IsEnabledAPIInRegistry())
        return false;
    ResetState();
    m_messages.clear();
    m_lastLogFile.clear();
    // The lambda goes through Now(), so a change of Clock during the run also reaches the window
    // times.
    m_windowTimes->SetClock([this] { return Now(); });

    const TTrackingSettings settings = ReadTrackingSettings();
    // No hardware identifier leaves the machine: both ids are the random
    // id of this installation.
    m_hardId = settings.InstallId + userAddId;
    m_macId = settings.InstallId + userAddId;
    // The time in milliseconds and a random number keep two runs of the same installation from
    // sharing a session id, although their hardware ids are equal.
    m_sessionId = GetMD5(m_hardId + m_macId + Now().toString(Qt::ISODateWithMs) +
                         QString::number(QRandomGenerator::global()->bounded(2147483647)));
    m_projectId = projectId;
    m_projectVersion = projectVersion;
    m_projectABVersion = projectABVersion;
    // Without a project id or version no worker is started and m_initComplete stays false, so
    // later Send calls are dropped.
    if (projectId.isEmpty() || projectVersion.isEmpty())
        return false;

    TSystemInformationTracking info;
    GetSystemInformation(info);
    // Replaced before the config is filled, so the worker's zone and the "SystemInfo" message
    // agree.
    if (TimeZoneOverride)
        info.OSTimezone = *TimeZoneOverride;

    TTrackingThreadConfig config;
    config.LogPath = pathForLogs;
    config.Header = TrackingHeader(m_projectId, m_projectVersion, m_projectABVersion, m_hardId, m_macId, m_sessionId);
    config.TimeZone = info.OSTimezone;
    // May be empty, when sending is not allowed or no usable address is set. The worker is started
    // all the same, since it also writes the log.
    const QString endpoint = TrackingEndpoint(settings);
    config.Endpoint = QUrl(endpoint);
    config.Client = MakeHttpClient(endpoint);
    config.Clock = [this] { return Now(); };
    m_thread = std::make_unique<TTrackingThread>(std::move(config));
    m_thread->Start();
    m_initComplete = true;

    // Queued directly after the start, so the greeting is the first message of the run and the
    // system information follows it.
    Queue(QStringLiteral("Hello_Tracking"), int(TTrackingMessageType::tmtAll), QString(), false);
    if (info.FoundInformation)
        Queue(QStringLiteral("SystemInfo"), int(TTrackingMessageType::tmtAll), SystemInfoValues(info), true);
    return true;
}

bool TTrackingAPI::FinalSDK()
{
    const bool was = m_initComplete;
    // Must come before Stop, so that the farewell is already in the queue when the worker is told
    // to finish.
    if (was)
        Queue(QStringLiteral("GoodBye_Tracking"), int(TTrackingMessageType::tmtAll), QString(), false);
    if (m_thread) {
        m_thread->Stop(CloseWaitMs);
        // Taken after Stop, since the worker may create its log as late as that, and before
        // ResetState destroys the worker.
        m_lastLogFile = m_thread->LogFile();
    }
    ResetState();
    return was;
}

QString TTrackingAPI::LogFileName() const { return m_thread ? m_thread->LogFile() : m_lastLogFile; }

void TTrackingAPI::SendEvent(const QString& eventName, const QString& v1, const QString& v2, const QString& v3,
                             const QString& v4, const QString& v5, const QString& v6, const QString& v7,
                             const QString& v8)
{
    if (!m_initComplete || eventName.isEmpty() || !CanSendEventsByUser)
        return;
    m_lastEventName = eventName;
    QString text = QStringLiteral("EventName=") + eventName;
    const QString values[8] = {v1, v2, v3, v4, v5, v6, v7, v8};
    // Empty values are left out but the others keep their numbers: "a", "", "b" gives Value1=a and
    // Value3=b, so a reader can tell which argument was set.
    for (int i = 0; i < 8; ++i)
        if (!values[i].isEmpty())
            text += QStringLiteral("\r\nValue%1=").arg(i + 1) + values[i];
    Queue(QStringLiteral("Events"), int(TTrackingMessageType::tmtAll), text, true);
}

void TTrackingAPI::SendException(const QString& exceptClass, const QString& message, const QString& formName,
                                 const QString& controlName)
{
    // An empty class name returns before m_firstException is touched, so it does not use up the
    // one exception that may be sent.
    if (!m_initComplete || exceptClass.isEmpty())
        return;
    // Only the first exception of a run is sent; later ones are logged.
    const auto type = m_firstException ? TTrackingMessageType::tmtAll : TTrackingMessageType::tmtLog;
    m_firstException = false;
    Queue(QStringLiteral("Exception_Show"), int(type),
          QStringLiteral("Class=%1\r\nMessage=%2\r\nForm=%3\r\nControl=%4")
              .arg(exceptClass, message, formName, controlName),
          true);
}

void TTrackingAPI::SendOpenWindow(const QString& window)
{
    if (!m_initComplete)
        return;
    m_windowTimes->OpenWindow(window);
    Queue(QStringLiteral("Open_Window"), int(TTrackingMessageType::tmtAll), QStringLiteral("Window=") + window,
          false);
}

void TTrackingAPI::SendCloseWindow(const QString& window)
{
    if (!m_initComplete)
        return;
    // Gives 0 for a window that was not recorded as open. The result reads like "Window=Main;
    // Duration=12", whose "; " TrackingPairs later takes as a separator.
    const qint64 seconds = m_windowTimes->CloseWindow(window);
    Queue(QStringLiteral("Close_Window"), int(TTrackingMessageType::tmtAll),
          QStringLiteral("Window=") + window + QStringLiteral("; Duration=") + QString::number(seconds), false);
}

void TTrackingAPI::SendLogMessage(const QString& text)
{
    if (!m_initComplete)
        return;
    // The text travels as the message name with no values, and the tmtLog type marks it for the
    // log, not for sending.
    Queue(text, int(TTrackingMessageType::tmtLog), QString(), false);
}

void TTrackingAPI::SendUnistallEvent(const QString& projectId, const QString& projectVersion,
                                     const QString& projectABVersion, const QString& userAddId)
{
    try {
        if (!IsEnabledAPIInRegistry())
            return;
        const TTrackingSettings settings = ReadTrackingSettings();
        m_projectId = projectId;
        m_projectVersion = projectVersion;
        m_projectABVersion = projectABVersion;
        // The ids are built as in InitSDK, so the service can match this event to the
        // installation. No new session id is made: m_sessionId goes out as it stands, empty when
        // no run is active.
        m_hardId = settings.InstallId + userAddId;
        m_macId = settings.InstallId + userAddId;
        const QString endpoint = TrackingEndpoint(settings);
        if (endpoint.isEmpty())
            return;
        const QString header =
            TrackingHeader(m_projectId, m_projectVersion, m_projectABVersion, m_hardId, m_macId, m_sessionId);
        auto client = MakeHttpClient(endpoint);
        TTrackingThread::SendMessageToWeb(*client, QUrl(endpoint), QStringLiteral("Unistall_Event"), QString(),
                                          header, QString(), nullptr);
    } catch (...) {
    }
}

// The worker gets both name and values with the home folder shortened to "~"; the name needs it
// too because SendLogMessage passes free text there. The type comes as an int since the class
// header does not declare the enum.
void TTrackingAPI::Queue(const QString& name, int type, const QString& values, bool lineBreak)
{
    const QString scrubbed = ScrubHome(values);
    m_messages << (scrubbed.isEmpty() ? name : name + QStringLiteral("\r\n") + scrubbed);
    if (m_thread)
        m_thread->AddMessage(ScrubHome(name), TTrackingMessageType(type), scrubbed, lineBreak);
}

void SendUsageEvent(const QString& eventName, const QString& v1, const QString& v2)
{
    try {
        TrackingAPI().SendEvent(eventName, v1, v2);
    } catch (...) {
    }
}
