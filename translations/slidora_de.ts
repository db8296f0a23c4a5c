<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TmainForm</name>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Englisch</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Französisch</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>Spanisch</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Content</source>
        <translation>Inhalt</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>PowerPoint File:</source>
        <translation>PowerPoint-Datei:</translation>
    </message>
    <message>
        <source>DVD Files Output Root:</source>
        <translation>Ausgabeordner der DVD-Dateien:</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Modus:</translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation>Seitenverhältnis:</translation>
    </message>
    <message>
        <source> Preview </source>
        <translation> Vorschau </translation>
    </message>
    <message>
        <source>Total Progress</source>
        <translation>Gesamtfortschritt</translation>
    </message>
    <message>
        <source>Authoring the DVD</source>
        <translation>Die DVD wird erstellt</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Konvertieren</translation>
    </message>
    <message>
        <source>The PowerPoint file does not exist</source>
        <translation>Die PowerPoint-Datei existiert nicht</translation>
    </message>
    <message>
        <source>SLIDORA will start to burn DVD.</source>
        <translation>SLIDORA beginnt jetzt, die DVD zu brennen.</translation>
    </message>
    <message>
        <source>DVD creation failed.</source>
        <translation>Die Erstellung der DVD ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>This build of Slidora cannot record presentations.</source>
        <translation>Diese Version von Slidora kann keine Präsentationen aufnehmen.</translation>
    </message>
    <message>
        <source>This build of Slidora cannot convert video.</source>
        <translation>Diese Version von Slidora kann kein Video umwandeln.</translation>
    </message>
    <message>
        <source>This build of Slidora cannot author DVDs.</source>
        <translation>Diese Version von Slidora kann keine DVDs erstellen.</translation>
    </message>
    <message>
        <source>This build of Slidora cannot burn discs.</source>
        <translation>Diese Version von Slidora kann keine Discs brennen.</translation>
    </message>
    <message>
        <source>The help file %1 was not found.</source>
        <translation>Die Hilfedatei %1 wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>No program could open the help file %1.</source>
        <translation>Kein Programm konnte die Hilfedatei %1 öffnen.</translation>
    </message>
    <message>
        <source>The language setting could not be saved: %1</source>
        <translation>Die Spracheinstellung konnte nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>Turns a presentation into a video DVD.</source>
        <translation>Wandelt eine Präsentation in eine Video-DVD um.</translation>
    </message>
    <message>
        <source>Cannot load FFmpeg DLLs!</source>
        <translation>Die FFmpeg-Bibliotheken können nicht geladen werden!</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>The presentation file is empty.</source>
        <translation>Die Präsentationsdatei ist leer.</translation>
    </message>
    <message>
        <source>The presentation is protected by a password. Save a copy without a password and convert that copy.</source>
        <translation>Die Präsentation ist durch ein Kennwort geschützt. Speichern Sie eine Kopie ohne Kennwort und konvertieren Sie diese Kopie.</translation>
    </message>
    <message>
        <source>The presentation has no slide to show: every slide is hidden.</source>
        <translation>Die Präsentation hat keine Folie zum Zeigen: Alle Folien sind ausgeblendet.</translation>
    </message>
    <message>
        <source>The slide show ended before the recording was complete.</source>
        <translation>Die Bildschirmpräsentation endete, bevor die Aufnahme vollständig war.</translation>
    </message>
    <message>
        <source>The recording expected slide %1.</source>
        <translation>Die Aufnahme erwartete Folie %1.</translation>
    </message>
    <message>
        <source>The slide show is on slide %1, step %2; the recording expected slide %3, step %4.</source>
        <translation>Die Bildschirmpräsentation ist auf Folie %1, Schritt %2; die Aufnahme erwartete Folie %3, Schritt %4.</translation>
    </message>
    <message>
        <source>a single-layer DVD</source>
        <translation>eine einlagige DVD</translation>
    </message>
    <message>
        <source>a dual-layer DVD</source>
        <translation>eine zweilagige DVD</translation>
    </message>
    <message>
        <source>The presentation has %1 steps, more than the %2 a DVD's menus can take.</source>
        <translation>Die Präsentation hat %1 Schritte, mehr als die %2, die die Menüs einer DVD aufnehmen können.</translation>
    </message>
    <message>
        <source>Step %1 lasts %2: a DVD menu cannot hold that much video, even at %3 Mbit/s.</source>
        <translation>Schritt %1 dauert %2: Ein DVD-Menü kann so viel Video nicht aufnehmen, auch nicht mit %3 Mbit/s.</translation>
    </message>
    <message>
        <source>The show is too long for %1: %2 would take %3 GB even at %4 Mbit/s; the disc holds %5 GB.</source>
        <translation>Die Präsentation ist zu lang für %1: %2 bräuchten selbst mit %4 Mbit/s %3 GB; die Disc fasst %5 GB.</translation>
    </message>
    <message>
        <source>The output %1 is the presentation itself; it is never written over.</source>
        <translation>Die Ausgabe %1 ist die Präsentation selbst; sie wird nie überschrieben.</translation>
    </message>
    <message>
        <source>The output %1 is a folder.</source>
        <translation>Die Ausgabe %1 ist ein Ordner.</translation>
    </message>
    <message>
        <source>The output %1 exists; give --overwrite to replace it.</source>
        <translation>Die Ausgabe %1 existiert; mit --overwrite wird sie ersetzt.</translation>
    </message>
    <message>
        <source>The work folder %1 is in use by another job; give this one its own with --work-dir.</source>
        <translation>Der Arbeitsordner %1 wird von einem anderen Auftrag verwendet; geben Sie diesem mit --work-dir einen eigenen.</translation>
    </message>
    <message>
        <source>The recording has no sound: no sound server is running.</source>
        <translation>Die Aufnahme hat keinen Ton: Es läuft kein Soundserver.</translation>
    </message>
    <message>
        <source>The recording has no sound: the sound server gave it no sink of its own (%1).</source>
        <translation>Die Aufnahme hat keinen Ton: Der Soundserver hat ihr keine eigene Ausgabe gegeben (%1).</translation>
    </message>
    <message>
        <source>The recording has no sound: no microphone or sound server was found.</source>
        <translation>Die Aufnahme hat keinen Ton: Es wurde weder ein Mikrofon noch ein Soundserver gefunden.</translation>
    </message>
    <message>
        <source>The recording has no sound: its sound source was removed from the sound server.</source>
        <translation>Die Aufnahme hat keinen Ton: Ihre Tonquelle wurde vom Soundserver entfernt.</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Ton</translation>
    </message>
    <message>
        <source>The presentation's own sound</source>
        <translation>Der Ton der Präsentation</translation>
    </message>
    <message>
        <source>Microphone (live narration)</source>
        <translation>Mikrofon (Live-Kommentar)</translation>
    </message>
    <message>
        <source>No sound</source>
        <translation>Kein Ton</translation>
    </message>
    <message>
        <source>The sound setting could not be saved: %1</source>
        <translation>Die Toneinstellung konnte nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Recording the presentation</source>
        <translation>Die Präsentation wird aufgenommen</translation>
    </message>
    <message>
        <source>Recording slide %1, step %2 (segment %3 of %4) - time left %5</source>
        <translation>Aufnahme von Folie %1, Schritt %2 (Abschnitt %3 von %4) - verbleibende Zeit %5</translation>
    </message>
    <message>
        <source>The presentation cannot be shown on this screen while recording; it is recorded off screen.</source>
        <translation>Die Präsentation kann während der Aufnahme nicht auf diesem Bildschirm gezeigt werden; sie wird außerhalb des Bildschirms aufgenommen.</translation>
    </message>
    <message>
        <source>Show the presentation on my screen while recording</source>
        <translation>Die Präsentation während der Aufnahme auf meinem Bildschirm zeigen</translation>
    </message>
    <message>
        <source>Not possible on Wayland: the presentation is recorded off screen.</source>
        <translation>Unter Wayland nicht möglich: Die Präsentation wird außerhalb des Bildschirms aufgenommen.</translation>
    </message>
    <message>
        <source>The recording display (Xvfb) could not be started.</source>
        <translation>Der Aufnahmebildschirm (Xvfb) konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>The work folder %1 cannot be written: %2.</source>
        <translation>Der Arbeitsordner %1 ist nicht beschreibbar: %2.</translation>
    </message>
    <message>
        <source>Not enough room in %1: the job needs about %2 MB, %3 MB are free.</source>
        <translation>Nicht genug Platz in %1: der Auftrag braucht etwa %2 MB, %3 MB sind frei.</translation>
    </message>
    <message>
        <source>The folder %1 of the disc image cannot be written: %2.</source>
        <translation>Der Ordner %1 des Disc-Abbilds ist nicht beschreibbar: %2.</translation>
    </message>
    <message>
        <source>Not enough room for the disc image %1: the job needs about %2 MB in %3, %4 MB are free.</source>
        <translation>Nicht genug Platz für das Disc-Abbild %1: der Auftrag braucht etwa %2 MB in %3, %4 MB sind frei.</translation>
    </message>
    <message>
        <source>Cannot write %1: %2.</source>
        <translation>%1 kann nicht geschrieben werden: %2.</translation>
    </message>
    <message>
        <source>error %1 of the capture library</source>
        <translation>Fehler %1 der Aufnahmebibliothek</translation>
    </message>
</context>
</TS>
