<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>TmainForm</name>
    <message>
        <source>File</source>
        <translation>Fichier</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Langue</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Anglais</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Français</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>Espagnol</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Allemand</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>Content</source>
        <translation>Sommaire</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>PowerPoint File:</source>
        <translation>Fichier PowerPoint :</translation>
    </message>
    <message>
        <source>DVD Files Output Root:</source>
        <translation>Dossier de sortie des fichiers DVD :</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Mode :</translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation>Format d'image :</translation>
    </message>
    <message>
        <source> Preview </source>
        <translation> Aperçu </translation>
    </message>
    <message>
        <source>Total Progress</source>
        <translation>Progression totale</translation>
    </message>
    <message>
        <source>Authoring the DVD</source>
        <translation>Création du DVD</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Convertir</translation>
    </message>
    <message>
        <source>The PowerPoint file does not exist</source>
        <translation>Le fichier PowerPoint n'existe pas</translation>
    </message>
    <message>
        <source>SLIDORA will start to burn DVD.</source>
        <translation>SLIDORA va commencer à graver le DVD.</translation>
    </message>
    <message>
        <source>DVD creation failed.</source>
        <translation>La création du DVD a échoué.</translation>
    </message>
    <message>
        <source>This build of Slidora cannot record presentations.</source>
        <translation>Cette version de Slidora ne peut pas enregistrer de présentations.</translation>
    </message>
    <message>
        <source>This build of Slidora cannot convert video.</source>
        <translation>Cette version de Slidora ne peut pas convertir de vidéo.</translation>
    </message>
    <message>
        <source>This build of Slidora cannot author DVDs.</source>
        <translation>Cette version de Slidora ne peut pas créer de DVD.</translation>
    </message>
    <message>
        <source>This build of Slidora cannot burn discs.</source>
        <translation>Cette version de Slidora ne peut pas graver de disques.</translation>
    </message>
    <message>
        <source>The help file %1 was not found.</source>
        <translation>Le fichier d'aide %1 est introuvable.</translation>
    </message>
    <message>
        <source>No program could open the help file %1.</source>
        <translation>Aucun programme n'a pu ouvrir le fichier d'aide %1.</translation>
    </message>
    <message>
        <source>The language setting could not be saved: %1</source>
        <translation>Le choix de la langue n'a pas pu être enregistré : %1</translation>
    </message>
    <message>
        <source>Turns a presentation into a video DVD.</source>
        <translation>Transforme une présentation en DVD vidéo.</translation>
    </message>
    <message>
        <source>Cannot load FFmpeg DLLs!</source>
        <translation>Impossible de charger les bibliothèques FFmpeg !</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>The presentation file is empty.</source>
        <translation>Le fichier de la présentation est vide.</translation>
    </message>
    <message>
        <source>The presentation is protected by a password. Save a copy without a password and convert that copy.</source>
        <translation>La présentation est protégée par un mot de passe. Enregistrez-en une copie sans mot de passe et convertissez cette copie.</translation>
    </message>
    <message>
        <source>The presentation has no slide to show: every slide is hidden.</source>
        <translation>La présentation n'a aucune diapositive à montrer : toutes les diapositives sont masquées.</translation>
    </message>
    <message>
        <source>The slide show ended before the recording was complete.</source>
        <translation>Le diaporama s'est terminé avant la fin de l'enregistrement.</translation>
    </message>
    <message>
        <source>The recording expected slide %1.</source>
        <translation>L'enregistrement attendait la diapositive %1.</translation>
    </message>
    <message>
        <source>The slide show is on slide %1, step %2; the recording expected slide %3, step %4.</source>
        <translation>Le diaporama est à la diapositive %1, étape %2 ; l'enregistrement attendait la diapositive %3, étape %4.</translation>
    </message>
    <message>
        <source>a single-layer DVD</source>
        <translation>un DVD simple couche</translation>
    </message>
    <message>
        <source>a dual-layer DVD</source>
        <translation>un DVD double couche</translation>
    </message>
    <message>
        <source>The presentation has %1 steps, more than the %2 a DVD's menus can take.</source>
        <translation>La présentation compte %1 étapes, plus que les %2 que peuvent contenir les menus d'un DVD.</translation>
    </message>
    <message>
        <source>Step %1 lasts %2: a DVD menu cannot hold that much video, even at %3 Mbit/s.</source>
        <translation>L'étape %1 dure %2 : un menu de DVD ne peut pas contenir autant de vidéo, même à %3 Mbit/s.</translation>
    </message>
    <message>
        <source>The show is too long for %1: %2 would take %3 GB even at %4 Mbit/s; the disc holds %5 GB.</source>
        <translation>La présentation est trop longue pour %1 : %2 occuperaient %3 Go même à %4 Mbit/s ; le disque contient %5 Go.</translation>
    </message>
    <message>
        <source>The output %1 is the presentation itself; it is never written over.</source>
        <translation>La sortie %1 est la présentation elle-même ; elle n'est jamais écrasée.</translation>
    </message>
    <message>
        <source>The output %1 is a folder.</source>
        <translation>La sortie %1 est un dossier.</translation>
    </message>
    <message>
        <source>The output %1 exists; give --overwrite to replace it.</source>
        <translation>La sortie %1 existe ; indiquez --overwrite pour la remplacer.</translation>
    </message>
    <message>
        <source>The work folder %1 is in use by another job; give this one its own with --work-dir.</source>
        <translation>Le dossier de travail %1 est utilisé par une autre tâche ; donnez à celle-ci le sien avec --work-dir.</translation>
    </message>
    <message>
        <source>The recording has no sound: no sound server is running.</source>
        <translation>L'enregistrement n'a pas de son : aucun serveur de son n'est en marche.</translation>
    </message>
    <message>
        <source>The recording has no sound: the sound server gave it no sink of its own (%1).</source>
        <translation>L'enregistrement n'a pas de son : le serveur de son ne lui a pas fourni de sortie propre (%1).</translation>
    </message>
    <message>
        <source>The recording has no sound: no microphone or sound server was found.</source>
        <translation>L'enregistrement n'a pas de son : aucun microphone ni serveur de son n'a été trouvé.</translation>
    </message>
    <message>
        <source>The recording has no sound: its sound source was removed from the sound server.</source>
        <translation>L'enregistrement n'a pas de son : sa source de son a été retirée du serveur de son.</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Son</translation>
    </message>
    <message>
        <source>The presentation's own sound</source>
        <translation>Le son de la présentation</translation>
    </message>
    <message>
        <source>Microphone (live narration)</source>
        <translation>Microphone (commentaire en direct)</translation>
    </message>
    <message>
        <source>No sound</source>
        <translation>Pas de son</translation>
    </message>
    <message>
        <source>The sound setting could not be saved: %1</source>
        <translation>Le réglage du son n'a pas pu être enregistré : %1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Recording the presentation</source>
        <translation>Enregistrement de la présentation</translation>
    </message>
    <message>
        <source>Recording slide %1, step %2 (segment %3 of %4) - time left %5</source>
        <translation>Enregistrement de la diapositive %1, étape %2 (segment %3 sur %4) - temps restant %5</translation>
    </message>
    <message>
        <source>The presentation cannot be shown on this screen while recording; it is recorded off screen.</source>
        <translation>La présentation ne peut pas être affichée sur cet écran pendant l'enregistrement ; elle est enregistrée hors écran.</translation>
    </message>
    <message>
        <source>Show the presentation on my screen while recording</source>
        <translation>Afficher la présentation sur mon écran pendant l'enregistrement</translation>
    </message>
    <message>
        <source>Not possible on Wayland: the presentation is recorded off screen.</source>
        <translation>Impossible sous Wayland : la présentation est enregistrée hors écran.</translation>
    </message>
    <message>
        <source>The recording display (Xvfb) could not be started.</source>
        <translation>L'écran d'enregistrement (Xvfb) n'a pas pu être démarré.</translation>
    </message>
    <message>
        <source>The work folder %1 cannot be written: %2.</source>
        <translation>Le dossier de travail %1 n'est pas accessible en écriture : %2.</translation>
    </message>
    <message>
        <source>Not enough room in %1: the job needs about %2 MB, %3 MB are free.</source>
        <translation>Pas assez de place dans %1 : la tâche a besoin d'environ %2 Mo, %3 Mo sont libres.</translation>
    </message>
    <message>
        <source>The folder %1 of the disc image cannot be written: %2.</source>
        <translation>Le dossier %1 de l'image disque n'est pas accessible en écriture : %2.</translation>
    </message>
    <message>
        <source>Not enough room for the disc image %1: the job needs about %2 MB in %3, %4 MB are free.</source>
        <translation>Pas assez de place pour l'image disque %1 : la tâche a besoin d'environ %2 Mo dans %3, %4 Mo sont libres.</translation>
    </message>
    <message>
        <source>Cannot write %1: %2.</source>
        <translation>Impossible d'écrire %1 : %2.</translation>
    </message>
    <message>
        <source>error %1 of the capture library</source>
        <translation>erreur %1 de la bibliothèque de capture</translation>
    </message>
</context>
</TS>
