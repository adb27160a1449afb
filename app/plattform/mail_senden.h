#pragma once
// Handing files to the user's mail program: a new message with the files
// attached opens there, and the user sends it. The files are written into a
// private folder of their own (mode 0700) that stays, since the mail
// program may read them after the hand-off has returned; xdg-email gets
// their paths as arguments, never through a shell.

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
// subject, on a background worker. keinMailprogramm when xdg-email is
// missing, cannot be started or finds no mail program; abgebrochen when it
// ends otherwise without success. It is not waited for beyond a short
// answer period: a mail program it keeps in the foreground means the
// message is open, and that program is never ended. Attachments that
// cannot be written fail the future with DateiFehler.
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

// The program that takes the message (xdg-email on the path unless set);
// an empty text restores it. For tests.
void programmSetzen(const QString& programm);

}  // namespace mail_senden
}  // namespace velmor
