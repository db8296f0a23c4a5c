<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>TmainForm</name>
    <message>
        <source>File</source>
        <translation>Archivo</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Inglés</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Francés</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>Español</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Alemán</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Ayuda</translation>
    </message>
    <message>
        <source>Content</source>
        <translation>Contenido</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>PowerPoint File:</source>
        <translation>Archivo de PowerPoint:</translation>
    </message>
    <message>
        <source>DVD Files Output Root:</source>
        <translation>Carpeta de salida de los archivos DVD:</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Modo:</translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation>Relación de aspecto:</translation>
    </message>
    <message>
        <source> Preview </source>
        <translation> Vista previa </translation>
    </message>
    <message>
        <source>Total Progress</source>
        <translation>Progreso total</translation>
    </message>
    <message>
        <source>Authoring the DVD</source>
        <translation>Creando el DVD</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Convertir</translation>
    </message>
    <message>
        <source>The PowerPoint file does not exist</source>
        <translation>El archivo de PowerPoint no existe</translation>
    </message>
    <message>
        <source>SLIDORA will start to burn DVD.</source>
        <translation>SLIDORA va a empezar a grabar el DVD.</translation>
    </message>
    <message>
        <source>DVD creation failed.</source>
        <translation>La creación del DVD ha fallado.</translation>
    </message>
    <message>
        <source>This build of Slidora cannot record presentations.</source>
        <translation>Esta versión de Slidora no puede grabar presentaciones.</translation>
    </message>
    <message>
        <source>This build of Slidora cannot convert video.</source>
        <translation>Esta versión de Slidora no puede convertir vídeo.</translation>
    </message>
    <message>
        <source>This build of Slidora cannot author DVDs.</source>
        <translation>Esta versión de Slidora no puede crear DVD.</translation>
    </message>
    <message>
        <source>This build of Slidora cannot burn discs.</source>
        <translation>Esta versión de Slidora no puede grabar discos.</translation>
    </message>
    <message>
        <source>The help file %1 was not found.</source>
        <translation>No se encontró el archivo de ayuda %1.</translation>
    </message>
    <message>
        <source>No program could open the help file %1.</source>
        <translation>Ningún programa pudo abrir el archivo de ayuda %1.</translation>
    </message>
    <message>
        <source>The language setting could not be saved: %1</source>
        <translation>No se pudo guardar el idioma elegido: %1</translation>
    </message>
    <message>
        <source>Turns a presentation into a video DVD.</source>
        <translation>Convierte una presentación en un DVD de vídeo.</translation>
    </message>
    <message>
        <source>Cannot load FFmpeg DLLs!</source>
        <translation>¡No se pueden cargar las bibliotecas de FFmpeg!</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>The presentation file is empty.</source>
        <translation>El archivo de la presentación está vacío.</translation>
    </message>
    <message>
        <source>The presentation is protected by a password. Save a copy without a password and convert that copy.</source>
        <translation>La presentación está protegida con una contraseña. Guarde una copia sin contraseña y convierta esa copia.</translation>
    </message>
    <message>
        <source>The presentation has no slide to show: every slide is hidden.</source>
        <translation>La presentación no tiene ninguna diapositiva que mostrar: todas las diapositivas están ocultas.</translation>
    </message>
    <message>
        <source>The slide show ended before the recording was complete.</source>
        <translation>La presentación terminó antes de completar la grabación.</translation>
    </message>
    <message>
        <source>The recording expected slide %1.</source>
        <translation>La grabación esperaba la diapositiva %1.</translation>
    </message>
    <message>
        <source>The slide show is on slide %1, step %2; the recording expected slide %3, step %4.</source>
        <translation>La presentación está en la diapositiva %1, paso %2; la grabación esperaba la diapositiva %3, paso %4.</translation>
    </message>
    <message>
        <source>a single-layer DVD</source>
        <translation>un DVD de una capa</translation>
    </message>
    <message>
        <source>a dual-layer DVD</source>
        <translation>un DVD de doble capa</translation>
    </message>
    <message>
        <source>The presentation has %1 steps, more than the %2 a DVD's menus can take.</source>
        <translation>La presentación tiene %1 pasos, más de los %2 que caben en los menús de un DVD.</translation>
    </message>
    <message>
        <source>Step %1 lasts %2: a DVD menu cannot hold that much video, even at %3 Mbit/s.</source>
        <translation>El paso %1 dura %2: un menú de DVD no admite tanto vídeo, ni siquiera a %3 Mbit/s.</translation>
    </message>
    <message>
        <source>The show is too long for %1: %2 would take %3 GB even at %4 Mbit/s; the disc holds %5 GB.</source>
        <translation>La presentación es demasiado larga para %1: %2 ocuparían %3 GB incluso a %4 Mbit/s; el disco admite %5 GB.</translation>
    </message>
    <message>
        <source>The output %1 is the presentation itself; it is never written over.</source>
        <translation>La salida %1 es la propia presentación; nunca se sobrescribe.</translation>
    </message>
    <message>
        <source>The output %1 is a folder.</source>
        <translation>La salida %1 es una carpeta.</translation>
    </message>
    <message>
        <source>The output %1 exists; give --overwrite to replace it.</source>
        <translation>La salida %1 ya existe; indique --overwrite para reemplazarla.</translation>
    </message>
    <message>
        <source>The work folder %1 is in use by another job; give this one its own with --work-dir.</source>
        <translation>La carpeta de trabajo %1 la usa otro trabajo; dé a este la suya con --work-dir.</translation>
    </message>
    <message>
        <source>The recording has no sound: no sound server is running.</source>
        <translation>La grabación no tiene sonido: no hay ningún servidor de sonido en marcha.</translation>
    </message>
    <message>
        <source>The recording has no sound: the sound server gave it no sink of its own (%1).</source>
        <translation>La grabación no tiene sonido: el servidor de sonido no le dio una salida propia (%1).</translation>
    </message>
    <message>
        <source>The recording has no sound: no microphone or sound server was found.</source>
        <translation>La grabación no tiene sonido: no se encontró ningún micrófono ni servidor de sonido.</translation>
    </message>
    <message>
        <source>The recording has no sound: its sound source was removed from the sound server.</source>
        <translation>La grabación no tiene sonido: su fuente de sonido fue retirada del servidor de sonido.</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Sonido</translation>
    </message>
    <message>
        <source>The presentation's own sound</source>
        <translation>El sonido de la presentación</translation>
    </message>
    <message>
        <source>Microphone (live narration)</source>
        <translation>Micrófono (narración en directo)</translation>
    </message>
    <message>
        <source>No sound</source>
        <translation>Sin sonido</translation>
    </message>
    <message>
        <source>The sound setting could not be saved: %1</source>
        <translation>No se pudo guardar el ajuste de sonido: %1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Recording the presentation</source>
        <translation>Grabando la presentación</translation>
    </message>
    <message>
        <source>Recording slide %1, step %2 (segment %3 of %4) - time left %5</source>
        <translation>Grabando la diapositiva %1, paso %2 (segmento %3 de %4) - tiempo restante %5</translation>
    </message>
    <message>
        <source>The presentation cannot be shown on this screen while recording; it is recorded off screen.</source>
        <translation>La presentación no se puede mostrar en esta pantalla durante la grabación; se graba fuera de la pantalla.</translation>
    </message>
    <message>
        <source>Show the presentation on my screen while recording</source>
        <translation>Mostrar la presentación en mi pantalla durante la grabación</translation>
    </message>
    <message>
        <source>Not possible on Wayland: the presentation is recorded off screen.</source>
        <translation>No es posible en Wayland: la presentación se graba fuera de la pantalla.</translation>
    </message>
    <message>
        <source>The recording display (Xvfb) could not be started.</source>
        <translation>No se pudo iniciar la pantalla de grabación (Xvfb).</translation>
    </message>
    <message>
        <source>The work folder %1 cannot be written: %2.</source>
        <translation>No se puede escribir en la carpeta de trabajo %1: %2.</translation>
    </message>
    <message>
        <source>Not enough room in %1: the job needs about %2 MB, %3 MB are free.</source>
        <translation>No hay espacio suficiente en %1: el trabajo necesita unos %2 MB, hay %3 MB libres.</translation>
    </message>
    <message>
        <source>The folder %1 of the disc image cannot be written: %2.</source>
        <translation>No se puede escribir en la carpeta %1 de la imagen de disco: %2.</translation>
    </message>
    <message>
        <source>Not enough room for the disc image %1: the job needs about %2 MB in %3, %4 MB are free.</source>
        <translation>No hay espacio suficiente para la imagen de disco %1: el trabajo necesita unos %2 MB en %3, hay %4 MB libres.</translation>
    </message>
    <message>
        <source>Cannot write %1: %2.</source>
        <translation>No se puede escribir %1: %2.</translation>
    </message>
    <message>
        <source>error %1 of the capture library</source>
        <translation>error %1 de la biblioteca de captura</translation>
    </message>
</context>
</TS>
