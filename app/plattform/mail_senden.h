#pragma once
// Handing files to the user's mail program: a new message with the files
// attached opens there, and the user sends it. The files are written into a
// private folder (mode 0700) inside the process's own folder of mail copies
// in the temporary folder; they stay until this program ends, since the
// mail program may read them after the hand-off has returned. xdg-email
// gets their paths as arguments, never through a shell. The process holds a
// lock on its folder while it lives, so that the next start can tell the
// leftovers of a program that was killed from the folder of one running.

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmor {

// How a hand-off ended.
enum class MailErgebnis { geoeffnet, abgebrochen, keinMailprogramm };

struct MailAnhang {
    QByteArray daten;
    // The file name the recipient sees.
    QString name;
    QString mimeTyp;
};

namespace mail_senden {

// Writes the attachments and opens a new message with them and the
// subject, on a background worker. Completes when xdg-email has returned,
// with what it returned: geoeffnet for success, keinMailprogramm when it is
// missing, cannot be started or finds no mail program (exit 3 or 4),
// abgebrochen when it ends otherwise. It is never ended, however long it
// takes. Attachments that cannot be written fail the future with
// DateiFehler; after a failed hand-off they are removed at once.
QFuture<MailErgebnis> dateienPerMailSenden(const QList<MailAnhang>& anhaenge, const QString& betreff);

// The names under which PDF files are attached, in the given order: each
// made safe as a file name and ending in ".pdf"; a name already given
// earlier in the list (in any letter case) gets " (2)", " (3)" … before
// the extension, so no attachment hides another in the mail.
QStringList anhangNamen(const QStringList& namen);

// Attaches the PDF files under the names of anhangNamen (see
// dateienPerMailSenden for the results and failures).
QFuture<MailErgebnis> mehrerePerMailSenden(const QList<MailAnhang>& dokumente, const QString& betreff);

// Attaches one PDF file (see mehrerePerMailSenden).
QFuture<MailErgebnis> perMailSenden(const QByteArray& daten, const QString& dateiname, const QString& betreff);

// The message-bar text of an outcome: `geoeffnet` for a message that
// opened, the same texts for a cancelled hand-off and a missing mail
// program whatever was sent.
QString ergebnisMeldung(MailErgebnis ergebnis, const QString& geoeffnet);

// Removes the attachments of every successful hand-off; runs by itself
// when the program ends, and the process's folder goes with it.
void anhaengeEntfernen();

// Removes the folders of mail copies that programs ended without their
// cleanup (killed, or a crash) left in the temporary folder: only folders
// of this user's, found by their name, that no running program holds
// locked (one left half made, before its lock, once it is a minute old);
// links are never followed. Gives how many went. Reads folders:
// meant for a worker at the start.
int resteEntfernen();

// The program that takes the message (xdg-email on the path unless set);
// an empty text restores it. For tests.
void programmSetzen(const QString& programm);

}  // namespace mail_senden
}  // namespace velmor
