#!/usr/bin/env python3
"""Writes the quick reference that Help > Quick Reference opens: one HTML page in each
language's folder, the keys of the main window in a table. Run it after editing a
text below and commit the pages; the build copies them beside the language's strings."""

import html
import os

EN = {
    "file": "Velmora Quick Reference.html",
    "lang": "en",
    "title": "Velmora Quick Reference",
    "intro": "Keys of the main window. Ctrl is the Control key.",
    "groups": [
        ("Tools", [
            ("1", "Oil Brush"), ("2", "Pencil"), ("-", "Wax Crayon"), ("5", "Chalk"),
            ("0", "Ink Pen"), ("3", "Palette Knife"), ("=", "Eraser"), ("9", "Colour Sampler"),
            ("M", "Move the view"), ("R", "Rotate the view"),
            ("Left / Right", "Smaller / larger tool (with Shift: ten steps)"),
            ("Up / Down", "The tool's main setting up / down (with Shift: ten steps)"),
        ]),
        ("The view", [
            ("+ or Page Up", "Zoom in"), ("Ctrl+- or Page Down", "Zoom out"),
            ("D", "Fit the painting to the window"), ("/", "Turn the view half way round"),
            ("H (hold)", "Mirror the view left to right"), ("V (hold)", "Mirror the view top to bottom"),
            ("Return", "Hide or show the panes and menus"), ("Escape", "Show the hidden panes again"),
            ("Tab", "Tuck the panes away, or bring them back"),
        ]),
        ("Paintings", [
            ("Ctrl+N", "New painting"), ("Ctrl+O", "Open a painting"), ("Ctrl+S", "Save"),
            ("Ctrl+I", "Open an image as a painting"), ("Ctrl+E", "Export"), ("Ctrl+P", "Print"),
            ("Ctrl+Z", "Undo"), ("Ctrl+Shift+Z or Ctrl+Y", "Redo"),
            ("Ctrl+C / Ctrl+V", "Copy / paste the layer"), ("Ctrl+Q", "Quit"),
        ]),
        ("Tracing and stencils", [
            ("T", "Show or hide the tracing image"), ("Ctrl+T", "Load a tracing image"),
            ("Ctrl+Shift+T", "Move, turn and size the current layer"), ("F", "Stencils"),
        ]),
        ("Help", [("F1", "The manual"), ("Ctrl+1", "About Velmora")]),
    ],
}

DE = {
    "file": "Velmora Kurzreferenz.html",
    "lang": "de",
    "title": "Velmora Kurzreferenz",
    "intro": "Tasten des Hauptfensters. Strg ist die Steuerungstaste.",
    "groups": [
        ("Werkzeuge", [
            ("1", "Ölpinsel"), ("2", "Bleistift"), ("ß", "Wachsmalstift"), ("5", "Kreide"),
            ("0", "Tuschefeder"), ("3", "Spachtel"), ("'", "Radierer"), ("9", "Farbpipette"),
            ("M", "Ansicht verschieben"), ("R", "Ansicht drehen"),
            ("Links / Rechts", "Werkzeug kleiner / größer (mit Umschalt: zehn Schritte)"),
            ("Auf / Ab", "Hauptwert des Werkzeugs höher / niedriger (mit Umschalt: zehn Schritte)"),
        ]),
        ("Die Ansicht", [
            ("+ oder Bild auf", "Vergrößern"), ("- oder Bild ab", "Verkleinern"),
            ("D", "Bild ins Fenster einpassen"), ("/", "Ansicht um eine halbe Drehung wenden"),
            ("H (halten)", "Ansicht links–rechts spiegeln"), ("V (halten)", "Ansicht oben–unten spiegeln"),
            ("Eingabe", "Bedienfelder und Menüs aus- oder einblenden"),
            ("Esc", "Ausgeblendete Bedienfelder wieder zeigen"),
            ("Tab", "Bedienfelder wegschieben oder zurückholen"),
        ]),
        ("Bilder", [
            ("Strg+N", "Neues Bild"), ("Strg+O", "Bild öffnen"), ("Strg+S", "Sichern"),
            ("Strg+I", "Foto als Bild öffnen"), ("Strg+E", "Exportieren"), ("Strg+P", "Drucken"),
            ("Strg+Z", "Rückgängig"), ("Strg+Umschalt+Z oder Strg+Y", "Wiederholen"),
            ("Strg+C / Strg+V", "Ebene kopieren / einsetzen"), ("Strg+Q", "Beenden"),
        ]),
        ("Pausbild und Schablonen", [
            ("T", "Pausbild zeigen oder verbergen"), ("Strg+T", "Pausbild laden"),
            ("Strg+Umschalt+T", "Aktuelle Ebene verschieben, drehen und skalieren"), ("F", "Schablonen"),
        ]),
        ("Hilfe", [("F1", "Das Handbuch"), ("Strg+1", "Über Velmora")]),
    ],
}


def page(doc):
    e = html.escape
    rows = []
    for name, keys in doc["groups"]:
        rows.append('<tr><th colspan="2">%s</th></tr>' % e(name))
        rows += ['<tr><td class="key">%s</td><td>%s</td></tr>' % (e(k), e(v)) for k, v in keys]
    return """<!DOCTYPE html>
<html lang="%s">
<head>
<meta charset="utf-8">
<title>%s</title>
<style>
body { font-family: sans-serif; margin: 2em auto; max-width: 40em; color: #222; }
table { border-collapse: collapse; width: 100%%; }
th { text-align: left; padding: 1em 0 0.3em; border-bottom: 1px solid #999; }
td { padding: 0.25em 0.5em 0.25em 0; vertical-align: top; }
td.key { white-space: nowrap; font-weight: bold; width: 12em; }
</style>
</head>
<body>
<h1>%s</h1>
<p>%s</p>
<table>
%s
</table>
</body>
</html>
""" % (doc["lang"], e(doc["title"]), e(doc["title"]), e(doc["intro"]), "\n".join(rows))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for code, doc in (("EN", EN), ("DE", DE)):
        with open(os.path.join(here, "..", "Languages", code, doc["file"]), "w", encoding="utf-8") as f:
            f.write(page(doc))
