// The field mapping dialog: the user lines up the fields of a source with
// those of a target, marks the pairs whose values are carried over and, when
// records are updated, the pairs that find the record to update; an import
// also chooses the target table and the mode and pages through the source
// records beside the target fields.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "field_id_map.h"

namespace files {

// Runs the dialog over the request's map (purpose flags 0x36 import, 0x41
// views of another document, 0x8B schema refresh). 1 on OK with the map,
// its count, the match count and (import) the mode filled; 0 on Cancel or
// when the dialog did not start. Either way the request holds the map the
// dialog ended with, which the caller frees.
int FileRunFieldMapping(DocumentRecord* source, DocumentRecord* target, int purpose,
                        schemaops::FieldMappingRequest* request);

// Makes FileRunFieldMapping the files interface's mapping dialog.
void InstallFieldMappingDialog();

// The dialog's template and controls.
inline constexpr int kMappingTemplate = 32692;
inline constexpr int kMapMatchList = 102;
inline constexpr int kMapSourceList = 103;
inline constexpr int kMapMappedList = 104;
inline constexpr int kMapTargetList = 105;
inline constexpr int kMapPreviewFrame = 109;
inline constexpr int kMapNames = 110;
inline constexpr int kMapPrevious = 111;
inline constexpr int kMapNext = 112;
inline constexpr int kMapLast = 113;
inline constexpr int kMapByName = 114;
inline constexpr int kMapInOrder = 115;
inline constexpr int kMapCounter = 116;
inline constexpr int kMapTableLabel = 120;
inline constexpr int kMapTableList = 121;
inline constexpr int kMapUnmapAll = 127;
inline constexpr int kMapScrollBar = 129;
inline constexpr int kMapModeList = 132;

// Messages.
inline constexpr int kMsgNoMatchField = 33507;
inline constexpr int kMsgPictureIntoOther = 33511;
inline constexpr int kMsgOtherIntoPicture = 33512;
inline constexpr int kMsgPictureOfOtherType = 33515;
inline constexpr int kMsgAskPictureIntoOther = 33516;
inline constexpr int kMsgAskOtherIntoPicture = 33517;
inline constexpr int kMsgMatchMemo = 55703;     // -9833
inline constexpr int kMsgMatchPicture = 55702;  // -9834
inline constexpr int kMsgUpdateNotForFiles = 55575;
inline constexpr int kMsgUsedFieldLost = 33136;

}  // namespace files
