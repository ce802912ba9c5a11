/*
 * Adds a file to the desktop's shared recently-used.xbel list, or refreshes its entry there. The
 * whole list is read into a DOM tree, the file's bookmark and this program's record inside it are
 * found or made, and the tree is written back. Entries of other files and programs stay in the
 * tree, and each early return comes before the list on disk is touched.
 */
#include "platform/qt/recent_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace platform::qt {

namespace {

constexpr char kBookmarkNs[] = "http://www.freedesktop.org/standards/desktop-bookmarks";
constexpr char kMimeNs[] = "http://www.freedesktop.org/standards/shared-mime-info";

// The element child of parent named name (a qualified name), made when there is none.
QDomElement Child(QDomDocument& doc, QDomElement parent, const QString& name) {
    QDomElement child = parent.firstChildElement(name);
    if (child.isNull()) child = parent.appendChild(doc.createElement(name)).toElement();
    return child;
}

}  // namespace

bool AddToDesktopRecentFiles(const std::string& path, const std::string& mimeType) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) return false;
    const QString listPath = folder + QStringLiteral("/recently-used.xbel");

    QDomDocument doc;
    QFile existing(listPath);
    // With no list yet, doc stays empty and the null root below starts a new one. Parsing leaves
    // namespace processing off, so prefixed names such as mime:mime-type match as plain tag names.
    if (existing.exists()) {
        // A list that can't be read or parsed is left alone rather than replaced by ours.
        if (!existing.open(QIODevice::ReadOnly) || !doc.setContent(&existing)) return false;
        existing.close();
    }
    QDomElement root = doc.documentElement();
    if (root.isNull()) {
        doc.appendChild(doc.createProcessingInstruction(
            QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
        root = doc.createElement(QStringLiteral("xbel"));
        root.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        root.setAttribute(QStringLiteral("xmlns:bookmark"), QString::fromLatin1(kBookmarkNs));
        root.setAttribute(QStringLiteral("xmlns:mime"), QString::fromLatin1(kMimeNs));
        doc.appendChild(root);
    } else if (root.tagName() != QStringLiteral("xbel")) {
        return false;
    }

    const QString href =
        QString::fromLatin1(QUrl::fromLocalFile(QFile::decodeName(path.c_str())).toEncoded());
    // Qt gives milliseconds; the literal 000 pads them to six digits, as in 12:30:05.123000Z.
    const QString now =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000Z"));
    QDomElement bookmark;
    // There is no early exit, so among duplicates the last one is updated.
    for (QDomElement b = root.firstChildElement(QStringLiteral("bookmark")); !b.isNull();
         b = b.nextSiblingElement(QStringLiteral("bookmark"))) {
        if (b.attribute(QStringLiteral("href")) == href) bookmark = b;
    }
    if (bookmark.isNull()) {
        bookmark = root.appendChild(doc.createElement(QStringLiteral("bookmark"))).toElement();
        bookmark.setAttribute(QStringLiteral("href"), href);
        bookmark.setAttribute(QStringLiteral("added"), now);
    }
    bookmark.setAttribute(QStringLiteral("modified"), now);
    bookmark.setAttribute(QStringLiteral("visited"), now);

    QDomElement metadata =
        Child(doc, Child(doc, bookmark, QStringLiteral("info")), QStringLiteral("metadata"));
    metadata.setAttribute(QStringLiteral("owner"), QStringLiteral("http://freedesktop.org"));
    Child(doc, metadata, QStringLiteral("mime:mime-type"))
        .setAttribute(QStringLiteral("type"), QString::fromStdString(mimeType));
    QDomElement applications = Child(doc, metadata, QStringLiteral("bookmark:applications"));
    const QString program = QCoreApplication::applicationName();
    QDomElement application;
    for (QDomElement a = applications.firstChildElement(QStringLiteral("bookmark:application"));
         !a.isNull(); a = a.nextSiblingElement(QStringLiteral("bookmark:application"))) {
        if (a.attribute(QStringLiteral("name")) == program) application = a;
    }
    if (application.isNull()) {
        application =
            applications.appendChild(doc.createElement(QStringLiteral("bookmark:application")))
                .toElement();
        application.setAttribute(QStringLiteral("name"), program);
        // Only %1 is replaced; %u stays in the text, so a program named demo gives 'demo %u',
        // single quotes included.
        application.setAttribute(QStringLiteral("exec"), QStringLiteral("'%1 %u'").arg(program));
        // Starts at 0 because the shared increment below also runs for a new record, making its
        // first count 1.
        application.setAttribute(QStringLiteral("count"), 0);
    }
    application.setAttribute(QStringLiteral("modified"), now);
    // A stored 4 becomes 5; a missing or non-numeric count reads as 0 and becomes 1.
    application.setAttribute(QStringLiteral("count"),
                             application.attribute(QStringLiteral("count")).toInt() + 1);

    // QSaveFile writes to a temporary file that replaces the list only in commit, so a failure
    // keeps the old list. A failed write also makes commit return false, which is why the result
    // of write is not tested.
    QSaveFile out(listPath);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(doc.toByteArray(2));
    return out.commit();
}

}  // namespace platform::qt
