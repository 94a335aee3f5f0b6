#!/usr/bin/env python3
"""Writes the manuals that Help opens, one PDF in each language's folder:
Languages/EN/"Velmora 2 Manual.pdf" and Languages/DE/"Velmora 2 Handbuch.pdf". Plain text pages
set in the standard Helvetica faces (every PDF reader has them), so the files stay
small and need no fonts of ours. Run it after editing a text below and commit the
PDFs; the build copies them beside the language's string file."""

import os
import zlib

PAGE_W, PAGE_H = 595, 842  # A4 in points
MARGIN = 64
BODY, HEAD, TITLE = 10.5, 14, 22
LEADING = 1.45

# Average advance of Helvetica in ems, kept high so that wrapped lines never run
# past the margin.
EM_PER_CHAR = 0.53

EN = {
    "file": "Velmora 2 Manual.pdf",
    "title": "Velmora 2 Manual",
    "sections": [
        ("Painting", [
            "Velmora paints with wet paint on paper with a grain. Each stroke leaves colour and "
            "a thickness of paint, and the light over the painting shows both: thick oil stands "
            "up from the paper, a pencil line follows its grain.",
            "Move the pointer over the painting and drag to paint. With a graphics tablet the "
            "pen's pressure and tilt shape the stroke.",
            "Right-click the painting to hide the panes and the menu bar, and right-click again "
            "to show them.",
        ]),
        ("Tools", [
            "Choose a tool from Tools > Tool: Oil Brush, Pencil, Wax Crayon, Chalk, Ink Pen, "
            "Palette Knife, Eraser, Paint Tube, Colour Sampler, Airbrush, Paint Roller and "
            "Glitter Gun paint or change paint; Move, Rotate and Zoom change your view of the "
            "painting.",
            "The Palette Knife pushes wet paint around. The Colour Sampler takes the colour "
            "under the pointer; holding Alt while you click samples with any tool.",
            "Tools > Reset Tool Settings gives the current tool its first settings again.",
        ]),
        ("The view", [
            "The zoom read-out in the window's menu bar shows the scale; type a percentage into "
            "it, or use its - and + buttons. Tools > Actual Size (Ctrl+0) shows the painting "
            "at 100 %, Tools > Centre Painting brings it back to the middle and Tools > Reset "
            "Rotation turns it upright.",
        ]),
        ("Layers, tracing and stencils", [
            "Tools > Layer holds the commands of the layers and their blend modes. Edit > Copy "
            "Layer, Paste Layer and Clear Layer work on the current layer.",
            "Tools > Tracing loads a picture to paint over; it can be shown or hidden and its "
            "colours picked. Tools > Stencils and Tools > Ruler lay shapes on the paper that "
            "keep paint out, or guide a stroke along their edge.",
        ]),
        ("Files", [
            "File > Save keeps the painting with its layers and wet paint. File > Export "
            "writes a picture file: PNG, TIFF, JPEG 2000, or a Photoshop file that keeps the "
            "layers. File > Open Image as Painting starts a painting from a picture.",
            "A save never destroys the previous file: it is replaced only once the new file "
            "is complete. When you quit with unsaved changes, Velmora asks whether to save "
            "them.",
            "File > Print prints the painting; File > Page Setup chooses the paper.",
        ]),
        ("Undo", [
            "Edit > Undo (Ctrl+Z) takes back the last change and Edit > Redo (Ctrl+Shift+Z) "
            "brings it back. The arrows in the window's menu bar do the same.",
        ]),
        ("Language and updates", [
            "Help > Language chooses the language of the menus and panes; it takes effect "
            "when Velmora next starts. Help > Check for Updates asks whether a newer version "
            "is available.",
        ]),
    ],
}

DE = {
    "file": "Velmora 2 Handbuch.pdf",
    "title": "Velmora 2 Handbuch",
    "sections": [
        ("Malen", [
            "Velmora malt mit nasser Farbe auf Papier mit einer Körnung. Jeder Strich hinterlässt "
            "Farbe und eine Farbdicke, und das Licht über dem Bild zeigt beides: dickes Öl hebt "
            "sich vom Papier ab, ein Bleistiftstrich folgt der Körnung.",
            "Bewegen Sie den Zeiger über das Bild und ziehen Sie, um zu malen. Mit einem "
            "Grafiktablett formen Druck und Neigung des Stifts den Strich.",
            "Ein Rechtsklick auf das Bild blendet die Bereiche und die Menüleiste aus, ein "
            "weiterer Rechtsklick zeigt sie wieder.",
        ]),
        ("Werkzeuge", [
            "Wählen Sie ein Werkzeug unter Werkzeuge > Werkzeug: Ölpinsel, Bleistift, "
            "Wachsmalstift, Kreide, Tuschefeder, Palettenmesser, Radiergummi, Farbtube, "
            "Farbpipette, Airbrush, Farbroller und Glitzerpistole malen oder verändern Farbe; "
            "Verschieben, Drehen und Zoomen ändern Ihren Blick auf das Bild.",
            "Das Palettenmesser schiebt nasse Farbe. Die Farbpipette nimmt die Farbe unter dem Zeiger "
            "auf; mit gedrückter Alt-Taste nimmt jedes Werkzeug beim Klicken die Farbe auf.",
            "Werkzeuge > Werkzeug zurücksetzen gibt dem Werkzeug seine ersten "
            "Einstellungen wieder.",
        ]),
        ("Die Ansicht", [
            "Die Zoomanzeige in der Menüleiste des Fensters zeigt den Maßstab; tippen Sie "
            "einen Prozentwert hinein oder nutzen Sie ihre Tasten - und +. Werkzeuge > "
            "Originalgröße (Strg+0) zeigt das Bild bei 100 %, Werkzeuge > Gemälde zentrieren "
            "holt es in die Mitte zurück, Werkzeuge > Drehung zurücksetzen stellt es gerade.",
        ]),
        ("Ebenen, Pausbilder und Schablonen", [
            "Werkzeuge > Ebene enthält die Befehle der Ebenen und ihre Mischmodi. Bearbeiten > "
            "Ebene kopieren, Ebene einsetzen und Ebene leeren wirken auf die aktuelle Ebene.",
            "Werkzeuge > Pausbild lädt ein Bild zum Übermalen; es lässt sich zeigen, "
            "verbergen und seine Farben aufnehmen. Werkzeuge > Schablonen und Werkzeuge > "
            "Lineal legen Formen auf das Papier, die Farbe abhalten oder einen Strich an "
            "ihrer Kante führen.",
        ]),
        ("Dateien", [
            "Datei > Speichern bewahrt das Bild mit seinen Ebenen und der nassen Farbe. "
            "Datei > Exportieren schreibt eine Bilddatei: PNG, TIFF, JPEG 2000 oder eine "
            "Photoshop-Datei, die die Ebenen behält. Datei > Bilddatei als Bild öffnen "
            "beginnt ein Bild aus einer Bilddatei.",
            "Ein Speichern zerstört nie die vorige Datei: sie wird erst ersetzt, wenn die neue "
            "vollständig ist. Beenden Sie mit ungespeicherten Änderungen, fragt Velmora, ob sie "
            "gespeichert werden sollen.",
            "Datei > Drucken druckt das Bild; Datei > Papierformat wählt das Papier.",
        ]),
        ("Rückgängig", [
            "Bearbeiten > Rückgängig (Strg+Z) nimmt die letzte Änderung zurück, Bearbeiten > "
            "Wiederholen (Strg+Umschalt+Z) stellt sie wieder her. Die Pfeile in der "
            "Menüleiste des Fensters tun dasselbe.",
        ]),
        ("Sprache und Updates", [
            "Hilfe > Sprache wählt die Sprache der Menüs und Bereiche; sie gilt ab dem nächsten "
            "Start von Velmora. Hilfe > Nach Updates suchen fragt, ob eine neuere Version "
            "bereitsteht.",
        ]),
    ],
}


def wrap(text, size):
    width = int((PAGE_W - 2 * MARGIN) / (size * EM_PER_CHAR))
    lines, line = [], ""
    for word in text.split():
        candidate = word if not line else line + " " + word
        if len(candidate) > width and line:
            lines.append(line)
            line = word
        else:
            line = candidate
    if line:
        lines.append(line)
    return lines


def pdf_string(text):
    raw = text.encode("cp1252")
    return b"(" + raw.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)") + b")"


def layout(manual):
    """The pages as lists of (font, size, y, text)."""
    pages, page = [], []
    y = PAGE_H - MARGIN

    def put(font, size, text, before=0.0):
        nonlocal y, page
        y -= before
        if y - size < MARGIN:
            pages.append(page)
            page, y = [], PAGE_H - MARGIN
        y -= size
        page.append((font, size, y, text))
        y -= size * (LEADING - 1)

    put("F2", TITLE, manual["title"])
    for heading, paragraphs in manual["sections"]:
        put("F2", HEAD, heading, before=HEAD)
        for paragraph in paragraphs:
            first = True
            for line in wrap(paragraph, BODY):
                put("F1", BODY, line, before=BODY * 0.5 if first else 0)
                first = False
    pages.append(page)
    return pages


def write(manual, folder):
    pages = layout(manual)
    objects = []  # bodies; object n is objects[n - 1]

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    tree = add(None)
    regular = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    bold = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>")
    kids = []
    for number, page in enumerate(pages, 1):
        ops = [b"BT"]
        for font, size, y, text in page:
            ops.append(b"/%s %.1f Tf 1 0 0 1 %d %.1f Tm %s Tj" % (font.encode(), size, MARGIN, y, pdf_string(text)))
        ops.append(b"/F1 9 Tf 1 0 0 1 %d %d Tm (%d) Tj" % (PAGE_W // 2, MARGIN // 2, number))
        ops.append(b"ET")
        data = zlib.compress(b"\n".join(ops), 9)
        content = add(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream")
        kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R "
                        b"/Resources << /Font << /F1 %d 0 R /F2 %d 0 R >> >> >>"
                        % (tree, PAGE_W, PAGE_H, content, regular, bold)))
    objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % tree
    objects[tree - 1] = (b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) +
                         b"] /Count %d >>" % len(kids))

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, catalog, xref)
    with open(os.path.join(folder, manual["file"]), "wb") as f:
        f.write(out)


if __name__ == "__main__":
    languages = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Languages")
    write(EN, os.path.join(languages, "EN"))
    write(DE, os.path.join(languages, "DE"))
