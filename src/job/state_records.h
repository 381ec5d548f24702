// The two state records of one conversion cycle. Each subsystem owns a group
// of fields, declared in its own header and joined here, so that every field
// is reached directly as ParseStruct->Field or Commands->Field.
#pragma once

#include "barcode/barcode_fields.h"
#include "base/base_fields.h"
#include "base/globals.h"
#include "emulations/emulations_fields.h"
#include "io/codec_fields.h"
#include "io/io_fields.h"
#include "pcl/pcl_fields.h"
#include "prescribe/prescribe_fields.h"
#include "triggers/triggers_fields.h"

namespace qor {

// The parse and job state.
struct ParseStructRec : StartupParseFields,
                        CodecParseFields,
                        IoParseFields,
                        PclParseFields,
                        BarcodeParseFields,
                        TriggersParseFields,
                        PrescribeParseFields,
                        EmulationsParseFields {};

// The command and settings record.
struct CommandsRec : StartupCommandsFields, IoCommandsFields, PclCommandsFields, TriggersCommandsFields {};

}  // namespace qor
