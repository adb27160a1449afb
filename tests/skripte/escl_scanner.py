#!/usr/bin/env python3
"""A network scanner on the loopback for the scan tests: the HTTP and XML
scanning protocol in front of SANE's test backend (`scanimage -d test`).

    escl_scanner.py PORTDATEI

Listens on 127.0.0.1 at a free port and writes the port to PORTDATEI.
Every page is scanned by scanimage as JPEG at the resolution and colour mode
of the job. The path's first part picks the scanner's behaviour:
  /eSCL/...          flatbed: one page; feeder: 10 pages, then 404
  /besetzt/eSCL/...  every NextDocument answers 503
  /endlos/eSCL/...   NextDocument sends a page body that never ends
"""
import re
import subprocess
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

EINZUG_SEITEN = 10

FAEHIGKEITEN = """<?xml version="1.0" encoding="UTF-8"?>
<scan:ScannerCapabilities xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03"
    xmlns:pwg="http://www.pwg.org/schemas/2010/12/sm">
  <pwg:Version>2.6</pwg:Version>
  <pwg:MakeAndModel>SANE Testscanner</pwg:MakeAndModel>
  <scan:Platen><scan:PlatenInputCaps>
    <scan:MaxWidth>2550</scan:MaxWidth><scan:MaxHeight>3508</scan:MaxHeight>
    <scan:SettingProfiles><scan:SettingProfile>
      <scan:ColorModes><scan:ColorMode>RGB24</scan:ColorMode><scan:ColorMode>Grayscale8</scan:ColorMode></scan:ColorModes>
      <scan:SupportedResolutions><scan:DiscreteResolutions>
        <scan:DiscreteResolution><scan:XResolution>75</scan:XResolution><scan:YResolution>75</scan:YResolution></scan:DiscreteResolution>
        <scan:DiscreteResolution><scan:XResolution>150</scan:XResolution><scan:YResolution>150</scan:YResolution></scan:DiscreteResolution>
        <scan:DiscreteResolution><scan:XResolution>300</scan:XResolution><scan:YResolution>300</scan:YResolution></scan:DiscreteResolution>
      </scan:DiscreteResolutions></scan:SupportedResolutions>
    </scan:SettingProfile></scan:SettingProfiles>
  </scan:PlatenInputCaps></scan:Platen>
  <scan:Adf><scan:AdfSimplexInputCaps>
    <scan:MaxWidth>2550</scan:MaxWidth><scan:MaxHeight>3508</scan:MaxHeight>
  </scan:AdfSimplexInputCaps></scan:Adf>
</scan:ScannerCapabilities>
"""

auftraege = {}
sperre = threading.Lock()


def wert(xml, name, vorgabe):
    treffer = re.search(r"<(?:\w+:)?%s>([^<]*)</" % name, xml)
    return treffer.group(1).strip() if treffer else vorgabe


class Scanner(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, format, *args):
        sys.stderr.write("%s %s\n" % (self.command, format % args))

    def antwort(self, status, koerper=b"", typ="text/xml", koepfe=None):
        self.send_response(status)
        self.send_header("Content-Type", typ)
        self.send_header("Content-Length", str(len(koerper)))
        for name, inhalt in (koepfe or {}).items():
            self.send_header(name, inhalt)
        self.end_headers()
        self.wfile.write(koerper)

    def do_GET(self):
        art, _, rest = self.path.lstrip("/").partition("/")
        if art == "eSCL":
            art, rest = "", self.path.lstrip("/")[len("eSCL/"):]
        elif not rest.startswith("eSCL/"):
            return self.antwort(404)
        else:
            rest = rest[len("eSCL/"):]
        if rest == "ScannerCapabilities":
            return self.antwort(200, FAEHIGKEITEN.encode())
        treffer = re.fullmatch(r"ScanJobs/(\d+)/NextDocument", rest)
        if not treffer:
            return self.antwort(404)
        with sperre:
            auftrag = auftraege.get(treffer.group(1))
        if auftrag is None:
            return self.antwort(404)
        if art == "besetzt":
            return self.antwort(503)
        if art == "endlos":
            self.send_response(200)
            self.send_header("Content-Type", "image/jpeg")
            self.end_headers()
            stueck = b"\xff" * (1 << 16)
            try:
                while True:
                    self.wfile.write(stueck)
            except (BrokenPipeError, ConnectionResetError):
                return
        with sperre:
            seiten = auftrag["seiten"]
            grenze = 1 if auftrag["quelle"] == "Platen" else EINZUG_SEITEN
            if seiten >= grenze:
                return self.antwort(404)
            auftrag["seiten"] = seiten + 1
        modus = "Gray" if auftrag["farbe"] in ("Grayscale8", "BlackAndWhite1") else "Color"
        bild = subprocess.run(["scanimage", "-d", "test", "--format=jpeg", "--mode", modus,
                               "--resolution", auftrag["dpi"]], capture_output=True, timeout=60)
        if bild.returncode != 0 or not bild.stdout:
            sys.stderr.write(bild.stderr.decode(errors="replace"))
            return self.antwort(500)
        self.antwort(200, bild.stdout, "image/jpeg")

    def do_POST(self):
        laenge = int(self.headers.get("Content-Length", "0"))
        xml = self.rfile.read(laenge).decode("utf-8", errors="replace")
        if not self.path.endswith("eSCL/ScanJobs"):
            return self.antwort(404)
        with sperre:
            nummer = str(len(auftraege) + 1)
            auftraege[nummer] = {
                "quelle": wert(xml, "InputSource", "Platen"),
                "dpi": wert(xml, "XResolution", "75"),
                "farbe": wert(xml, "ColorMode", "RGB24"),
                "seiten": 0,
            }
        self.antwort(201, koepfe={"Location": self.path + "/" + nummer})


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Scanner)
    server.daemon_threads = True
    with open(sys.argv[1], "w") as datei:
        datei.write(str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    main()
