// The maker's legal notice and privacy statement, German and English.
// The maker's registered data are not known to this build: the fields
// below are marked placeholders, kept in one place so the real data can
// replace them together. Nothing here may look like real data until then.

#include "screens/rechtliches_seite.h"

namespace velmor::rechtstexte {

namespace {

const QString firma = QStringLiteral("Velmor Software GmbH");
const QString strasse = QStringLiteral("[Straße und Hausnummer]");
const QString ort = QStringLiteral("[Postleitzahl und Ort]");
const QString zweigDe = QStringLiteral("Zweigniederlassung: [Anschrift der Zweigniederlassung]");
const QString zweigEn = QStringLiteral("Branch office: [address of the branch office]");
const QString vertreter = QStringLiteral("[Geschäftsführung]");
const QString telefon = QStringLiteral("[Telefonnummer]");
const QString mail = QStringLiteral("kontakt@velmor.example");
const QString datenschutzMail = QStringLiteral("datenschutz@velmor.example");
const QString gericht = QStringLiteral("[Registergericht]");
const QString registerNummer = QStringLiteral("[Registernummer]");
const QString ustId = QStringLiteral("[USt-IdNr.]");

}  // namespace

QString hersteller() { return firma; }

QString stand(bool englisch) {
    return englisch ? QStringLiteral("November 1, 2026") : QStringLiteral("1. November 2026");
}

const RechtsText& impressumDeutsch() {
    static const RechtsText text = {
        {QStringLiteral("Angaben gemäß § 5 DDG"),
         {firma, strasse, ort, QStringLiteral("Deutschland"), zweigDe,
          QStringLiteral("Vertreten durch die Geschäftsführer: ") + vertreter}},
        {QStringLiteral("Kontakt"), {QStringLiteral("Telefon: ") + telefon, QStringLiteral("E-Mail: ") + mail}},
        {QStringLiteral("Registereintrag"),
         {QStringLiteral("Eintragung im Handelsregister."), QStringLiteral("Registergericht: ") + gericht,
          QStringLiteral("Registernummer: ") + registerNummer}},
        {QStringLiteral("Umsatzsteuer-Identifikationsnummer"),
         {QStringLiteral("Umsatzsteuer-Identifikationsnummer gemäß § 27 a Umsatzsteuergesetz: ") + ustId}},
        {QStringLiteral("Kammern und berufsrechtliche Regelungen"),
         {QStringLiteral("Die Velmor Software GmbH ist Mitglied der [zuständigen Kammer]. Für ihre Tätigkeit "
                         "gelten keine besonderen berufsrechtlichen Regelungen.")}},
        {QStringLiteral("Verbraucherstreitbeilegung"),
         {QStringLiteral("Wir sind nicht bereit und nicht verpflichtet, an Streitbeilegungsverfahren vor einer "
                         "Verbraucherschlichtungsstelle teilzunehmen.")}},
        {QStringLiteral("Velmor PDF"),
         {QStringLiteral("Velmor PDF ist ein Programm der Velmor Software GmbH. Alle Rechte vorbehalten."),
          QStringLiteral("Das Programm enthält Open-Source-Komponenten, darunter PDFium unter der BSD-Lizenz, "
                         "Qt unter der LGPL 3, OpenSSL unter der Apache-Lizenz 2.0, nlohmann/json und die "
                         "deutschen Trennmuster unter der MIT-Lizenz sowie zlib. Ihre Lizenztexte stehen unter "
                         "„Lizenzen“ oben rechts auf dieser Seite.")}},
    };
    return text;
}

const RechtsText& impressumEnglisch() {
    static const RechtsText text = {
        {QStringLiteral("Information pursuant to Section 5 DDG (German Digital Services Act)"),
         {firma, strasse, ort, QStringLiteral("Germany"), zweigEn,
          QStringLiteral("Represented by the managing directors: ") + vertreter}},
        {QStringLiteral("Contact"), {QStringLiteral("Telephone: ") + telefon, QStringLiteral("E-mail: ") + mail}},
        {QStringLiteral("Commercial register"),
         {QStringLiteral("Entered in the commercial register."),
          QStringLiteral("Register court: ") + gericht,
          QStringLiteral("Register number: ") + registerNummer}},
        {QStringLiteral("VAT identification number"),
         {QStringLiteral("VAT identification number according to Section 27 a of the German VAT Act: ") + ustId}},
        {QStringLiteral("Chambers and professional regulations"),
         {QStringLiteral("Velmor Software GmbH is a member of the [competent chamber]. No special "
                         "professional regulations apply to its business.")}},
        {QStringLiteral("Consumer dispute resolution"),
         {QStringLiteral("We are neither willing nor obliged to take part in dispute resolution proceedings "
                         "before a consumer arbitration board.")}},
        {QStringLiteral("Velmor PDF"),
         {QStringLiteral("Velmor PDF is a program of Velmor Software GmbH. All rights reserved."),
          QStringLiteral("The program contains open-source components, among them PDFium under the BSD licence, "
                         "Qt under the LGPL 3, OpenSSL under the Apache License 2.0, nlohmann/json and the German "
                         "hyphenation patterns under the MIT licence, and zlib. Their licence texts are listed "
                         "under \"Licences\" at the top right of this page.")}},
    };
    return text;
}

const RechtsText& datenschutzDeutsch() {
    static const RechtsText text = {
        {QStringLiteral("1. Verantwortlicher"),
         {QStringLiteral("Verantwortlich für die Verarbeitung im Sinne der Datenschutz-Grundverordnung (DSGVO) ist "
                         "die ") + firma + QStringLiteral(", ") + strasse + QStringLiteral(", ") + ort +
              QStringLiteral(", Telefon ") + telefon + QStringLiteral(", E-Mail ") + datenschutzMail +
              QStringLiteral("."),
          QStringLiteral("Einen Datenschutzbeauftragten haben wir nicht benannt, weil bei uns weniger als zwanzig "
                         "Personen ständig mit der Verarbeitung personenbezogener Daten beschäftigt sind und wir "
                         "keine Verarbeitung vornehmen, die eine Benennung erfordert.")}},
        {QStringLiteral("2. Verarbeitung auf Ihrem Gerät"),
         {QStringLiteral("Velmor PDF verarbeitet Ihre Dokumente, Scans, Kommentare, Formulardaten und Signaturen "
                         "ausschließlich auf Ihrem Gerät. Wir erhalten keine dieser Daten."),
          QStringLiteral("• Es gibt kein Benutzerkonto und keine Anmeldung."),
          QStringLiteral("• Das Programm enthält keine Werbung, keine Analyse- oder Statistikdienste, kein "
                         "Tracking und sendet keine Absturzberichte.")}},
        {QStringLiteral("3. Was auf Ihrem Gerät gespeichert wird"),
         {QStringLiteral("In Ihrem Benutzerordner legt das Programm eine Einstellungsdatei an. Sie enthält unter "
                         "anderem den Autorennamen für Kommentare, die gewählten Farben und Strichstärken, Sprache "
                         "und Darstellung, die Liste der zuletzt geöffneten Dateien, die Tabs der letzten Sitzung "
                         "und den Zeitpunkt der letzten Update-Prüfung."),
          QStringLiteral("Daneben speichert es auf Wunsch Stempel, handschriftliche Unterschriften, "
                         "Signaturprofile und digitale IDs. Diese Daten verlassen Ihr Gerät nicht; Sie können sie "
                         "jederzeit im Programm oder durch Löschen der Dateien entfernen.")}},
        {QStringLiteral("4. Hinweis auf neue Versionen"),
         {QStringLiteral("Höchstens alle 20 Stunden und wenn Sie in den Einstellungen nach Updates suchen, ruft das "
                         "Programm eine kleine Versionsdatei von unserem Server ab. Dabei wird technisch bedingt "
                         "Ihre IP-Adresse übertragen; die Anfrage enthält keine weiteren Parameter und keine "
                         "Kennung. Unser Server speichert die IP-Adresse höchstens sieben Tage in Protokolldateien, "
                         "um Angriffe abwehren zu können (Art. 6 Abs. 1 lit. f DSGVO).")}},
        {QStringLiteral("5. Drucker, Scanner und Texterkennung"),
         {QStringLiteral("Drucker und Scanner sucht und verwendet das Programm nur in Ihrem lokalen Netz. Die "
                         "Texterkennung läuft mit der auf Ihrem Gerät installierten Texterkennung; die Seiten "
                         "werden dafür nicht übertragen.")}},
        {QStringLiteral("6. Was Sie selbst versenden"),
         {QStringLiteral("Einige Funktionen übertragen Daten nur, wenn Sie sie ausdrücklich auslösen:"),
          QStringLiteral("• Links in Dokumenten öffnet das Programm erst nach Ihrer Bestätigung im Browser."),
          QStringLiteral("• Für Zeitstempel bei Signaturen wird nur ein Hashwert des Dokuments an den von Ihnen "
                         "gewählten Zeitstempeldienst gesendet, nie das Dokument selbst."),
          QStringLiteral("• Beim Umwandeln einer Webseite ruft das Programm die von Ihnen eingegebene Adresse ab."),
          QStringLiteral("• Drucken, Teilen per E-Mail und das Öffnen mit anderen Programmen geben die Datei an "
                         "das von Ihnen gewählte Gerät oder Programm weiter.")}},
        {QStringLiteral("7. Berechtigungen unter Android"),
         {QStringLiteral("Die Android-Fassung fragt nur nach den Berechtigungen, die eine Funktion braucht: Zugriff "
                         "auf die Dateien, die Sie öffnen oder speichern, das Mikrofon für Sprachkommentare und das "
                         "lokale Netz für Drucker und Scanner. Sie können jede Berechtigung in den "
                         "Systemeinstellungen wieder entziehen.")}},
        {QStringLiteral("8. Ihre Rechte"),
         {QStringLiteral("Soweit wir personenbezogene Daten verarbeiten, haben Sie das Recht auf Auskunft, "
                         "Berichtigung, Löschung, Einschränkung der Verarbeitung, Datenübertragbarkeit und "
                         "Widerspruch sowie das Recht, sich bei einer Datenschutz-Aufsichtsbehörde zu "
                         "beschweren. Schreiben Sie uns dazu an ") + datenschutzMail + QStringLiteral(".")}},
        {QStringLiteral("9. Änderungen dieser Erklärung"),
         {QStringLiteral("Wir passen diese Erklärung an, wenn sich das Programm oder die Rechtslage ändert. Es gilt "
                         "die Fassung, die das Programm anzeigt.")}},
    };
    return text;
}

const RechtsText& datenschutzEnglisch() {
    static const RechtsText text = {
        {QStringLiteral("1. Controller"),
         {QStringLiteral("The controller within the meaning of the General Data Protection Regulation (GDPR) is ") +
              firma + QStringLiteral(", ") + strasse + QStringLiteral(", ") + ort + QStringLiteral(", Germany, telephone ") +
              telefon + QStringLiteral(", e-mail ") + datenschutzMail + QStringLiteral("."),
          QStringLiteral("We have not appointed a data protection officer because fewer than twenty people in our "
                         "company are regularly engaged in processing personal data and we carry out no processing "
                         "that requires one.")}},
        {QStringLiteral("2. Processing on your device"),
         {QStringLiteral("Velmor PDF processes your documents, scans, comments, form data and signatures only on "
                         "your device. We receive none of these data."),
          QStringLiteral("• There is no user account and no sign-in."),
          QStringLiteral("• The program contains no advertising, no analytics or statistics services, no tracking "
                         "and sends no crash reports.")}},
        {QStringLiteral("3. What is stored on your device"),
         {QStringLiteral("The program keeps a settings file in your user folder. Among other things it holds the "
                         "author name for comments, the chosen colours and stroke widths, language and appearance, "
                         "the list of recently opened files, the tabs of the last session and the time of the last "
                         "update check."),
          QStringLiteral("At your request it also stores stamps, handwritten signatures, signature profiles and "
                         "digital IDs. These data never leave your device; you can remove them at any time in the "
                         "program or by deleting the files.")}},
        {QStringLiteral("4. Notice of new versions"),
         {QStringLiteral("At most every 20 hours, and when you look for updates in the settings, the program fetches "
                         "a small version file from our server. For technical reasons your IP address is "
                         "transmitted; the request carries no further parameters and no identifier. Our server keeps "
                         "the IP address in log files for at most seven days to fend off attacks (Art. 6(1)(f) "
                         "GDPR).")}},
        {QStringLiteral("5. Printers, scanners and text recognition"),
         {QStringLiteral("The program looks for and uses printers and scanners only in your local network. Text "
                         "recognition runs with the text recognition installed on your device; no pages are sent "
                         "anywhere for it.")}},
        {QStringLiteral("6. What you send yourself"),
         {QStringLiteral("Some functions transmit data only when you start them explicitly:"),
          QStringLiteral("• Links in documents are opened in the browser only after you confirm."),
          QStringLiteral("• For timestamps on signatures only a hash value of the document is sent to the timestamp "
                         "service you chose, never the document itself."),
          QStringLiteral("• When you convert a web page, the program fetches the address you typed."),
          QStringLiteral("• Printing, sharing by e-mail and opening with other programs pass the file to the device "
                         "or program you chose.")}},
        {QStringLiteral("7. Permissions on Android"),
         {QStringLiteral("The Android version asks only for the permissions a function needs: access to the files "
                         "you open or save, the microphone for sound comments and the local network for printers "
                         "and scanners. You can withdraw any permission in the system settings.")}},
        {QStringLiteral("8. Your rights"),
         {QStringLiteral("Where we process personal data, you have the right of access, rectification, erasure, "
                         "restriction of processing, data portability and objection, and the right to lodge a "
                         "complaint with a data protection supervisory authority. Write to us at ") +
              datenschutzMail + QStringLiteral(".")}},
        {QStringLiteral("9. Changes to this statement"),
         {QStringLiteral("We adapt this statement when the program or the law changes. The version the program "
                         "shows applies.")}},
    };
    return text;
}

}  // namespace velmor::rechtstexte
