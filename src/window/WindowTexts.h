// WindowTexts.h: what the window says, in UTF-8: its title, the texts of its
// controls, the names a screen reader reads, its tooltip and its question.
// The actuators' and sensors' names are the house's (house/Actuators.h),
// and the boxes' messages are the program's and the settings'.

#ifndef VELMO_WINDOWTEXTS_H
#define VELMO_WINDOWTEXTS_H

namespace windowtexts
{

inline constexpr const char* kTitle = "Velmo";
// Every message box's caption.
inline constexpr const char* kCaption = "Message";
// Before the title while the fields hold unsaved edits, as editors mark an
// unsaved document.
inline constexpr const char* kUnsavedMark = "*";

// The controls' texts, with "&" before the access key where they have one,
// and the names of the controls a label names.
inline constexpr const char* kActuators = "Akční prvky";
inline constexpr const char* kSettings = "Nastavení akčního prvku:";
inline constexpr const char* kBetween = "< T <";
inline constexpr const char* kRange = "Rozsah:";
inline constexpr const char* kRangeKeyed = "&Rozsah:";
inline constexpr const char* kRangeFrom = "Rozsah od";
inline constexpr const char* kRangeTo = "Rozsah do";
inline constexpr const char* kSensor = "Senzor:";
inline constexpr const char* kSensorKeyed = "&Senzor:";
inline constexpr const char* kSensorName = "Senzor";
inline constexpr const char* kDuration = "Trvání:";
inline constexpr const char* kDurationKeyed = "&Trvání:";
inline constexpr const char* kDurationName = "Trvání";
inline constexpr const char* kDelay = "Zpoždění:";
inline constexpr const char* kDelayKeyed = "&Zpoždění:";
inline constexpr const char* kDelayName = "Zpoždění";
inline constexpr const char* kUpload = "Nahrát vše do domku";
inline constexpr const char* kUploadKeyed = "&Nahrát vše do domku";
inline constexpr const char* kSave = "Uložit";
inline constexpr const char* kSaveKeyed = "&Uložit";
inline constexpr const char* kPortEntry = "COM %d";   // n
inline constexpr const char* kPort = "COM port s domkem:";
inline constexpr const char* kPortKeyed = "&COM port s domkem:";
inline constexpr const char* kPortName = "COM port s domkem";

// The COM list's tooltip where its entry stands for no device.
inline constexpr const char* kNoPort = "Žádný sériový port";
// Before the name the house's adapter was remembered by, where it differs.
inline constexpr const char* kHouseAdapter = "adaptér domku";

// The question before unsaved fields give way, its detail and its answers.
inline constexpr const char* kSaveChanges = "Uložit změny prvku „%s“?";   // the actuator's name
inline constexpr const char* kSaveChangesDetail =
    "Pole ukazují jiné hodnoty, než má prvek uložené. Uložit je, zahodit je, nebo zůstat u nich?";
inline constexpr const char* kSaveAnswer = "Uložit";
inline constexpr const char* kDiscardAnswer = "Zahodit";
inline constexpr const char* kStayAnswer = "Zůstat";

// What a screen reader is told after a step, whatever the boxes said.
inline constexpr const char* kAnnounceSaved = "Uloženo: %s.";          // the actuator's name
inline constexpr const char* kAnnounceNotSaved = "Neuloženo: %s.";     // the actuator's name
inline constexpr const char* kAnnounceUploaded = "Nahráno do domku, COM %d.";   // n
inline constexpr const char* kAnnounceNotUploaded = "Nenahráno do domku.";

}  // namespace windowtexts

#endif
