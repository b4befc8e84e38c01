#pragma once

#include <QObject>
#include <QVariantMap>

// Receives the portal's answer to one request (the Response signal of
// org.freedesktop.portal.Request): 0 done, 1 cancelled, 2 failed.
class TPortalResponse : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool answered = false;
    uint code = 2;

public Q_SLOTS:
    void Response(uint response, const QVariantMap& results);

Q_SIGNALS:
    void Done();
};
