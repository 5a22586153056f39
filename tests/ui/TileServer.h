// The map tests' tile server on the loopback interface.
#pragma once

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QHostAddress>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>

namespace corvid::test {

// HTTP on 127.0.0.1: every "/z/x/y.png" is a generated tile sent with `cacheHeaders`
// (by default: may be cached for a week); the requests' paths and User-Agents are kept.
class TileServer : public QObject {
public:
    TileServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { Serve(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    uint16_t Port() const { return server_.serverPort(); }
    // Nothing answers on the port any more.
    void Close() { server_.close(); }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(Port()); }
    int tileRequests = 0;
    QStringList userAgents;
    QStringList paths;
    QByteArray cacheHeaders = "Cache-Control: public, max-age=604800\r\n";

private:
    void Serve(QTcpSocket* s)
    {
        QByteArray& got = pending_[s];
        got += s->readAll();
        if (!got.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> lines = got.split('\n');
        const QByteArray path = lines.value(0).split(' ').value(1);
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("user-agent:"))
                userAgents << QString::fromUtf8(line.mid(11).trimmed());
        pending_.remove(s);
        QByteArray body;
        QByteArray type = "text/plain";
        if (path.endsWith(".png")) {
            ++tileRequests;
            paths << QString::fromUtf8(path);
            QImage tile(256, 256, QImage::Format_RGB32);
            tile.fill(QColor(236, 232, 222));
            QPainter p(&tile);
            p.setPen(QColor(190, 180, 160));
            p.drawRect(0, 0, 255, 255);
            p.setPen(QColor(255, 255, 255));
            p.setBrush(QColor(255, 255, 255));
            p.drawRect(0, 120, 256, 16); // a road across every tile
            p.setPen(QColor(120, 110, 100));
            p.drawText(QRect(0, 0, 256, 100), Qt::AlignCenter, QString::fromUtf8(path));
            p.end();
            QBuffer buffer(&body);
            buffer.open(QIODevice::WriteOnly);
            tile.save(&buffer, "PNG");
            type = "image/png";
        } else {
            body = "ok";
        }
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                          QByteArray::number(body.size()) +
                          "\r\n" + (path.endsWith(".png") ? cacheHeaders : QByteArray()) + "Connection: close\r\n\r\n";
        s->write(head + body);
        s->flush();
        s->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> pending_;
};

// Servers' expiry headers for tiles: none, short or already past (the tile is kept a
// week), and far (the tile is kept until then).
struct TileExpiryCase {
    const char* headers;
    bool farExpiry;
};
inline constexpr TileExpiryCase kTileExpiryCases[] = {
    {"Cache-Control: max-age=0\r\n", false},
    {"", false},
    {"Cache-Control: public, max-age=3600\r\n", false},
    {"Expires: Thu, 01 Jan 1970 00:00:00 GMT\r\n", false},
    {"Cache-Control: public, max-age=31536000\r\n", true},
    {"Expires: Fri, 01 Jan 2100 00:00:00 GMT\r\n", true},
};

} // namespace corvid::test
