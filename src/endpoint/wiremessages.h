#pragma once
// Every message the program sends to a station, as text. Each message is complete: it carries
// its own line ending (or none, for the XML dialect); the link adds nothing. On the wire each
// character is one byte (Latin-1, see toWire).

#include <QByteArray>
#include <QString>
#include <optional>

namespace WireMessages {

// The 8-bit form a message travels in: one byte per character.
QByteArray toWire(const QString& message);

// +Connected AppName="E" Version="V" CR LF, for the running program.
QString greeting();
QString greeting(const QString& appName, const QString& version);

QString textStatusRequest(); // get sys nm CR LF
QString xmlStatusRequest();  // <control cmd="STATUS?" />
QString textHealthProbe();   // ? CR LF
QString xmlHealthProbe();    // <Control cmd="STATUS?" />

// CFG SYS NM,K,S CR LF for a source of the given mode (1, 2 or 11; the port is used for 11 only).
// No command for any other source mode, and none for an address holding CR or LF: such an
// address would end the line early and smuggle a second command to the station.
std::optional<QString> textConnectCommand(qint32 sourceMode, const QString& sourceAddress, qint32 sourcePort);

// <Control cmd="CONNECT" port="P" host="H" id="I" /> with every value escaped as an attribute.
// A port of 0 is sent as 3999.
QString xmlConnectCommand(qint32 sourcePort, const QString& sourceHost, const QString& identity);

// A~B~A~local address, A and B from SystemInfo.
QString clientIdentity(const QString& localAddress);
QString clientIdentity(const QString& firstIdentity, const QString& secondIdentity,
                       const QString& localAddress);

// The text made safe inside a double- or single-quoted XML attribute value.
QString escapeXmlAttribute(const QString& value);

} // namespace WireMessages
