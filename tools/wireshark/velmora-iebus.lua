-- Wireshark dissector for the IEBus frames that Velmora writes to pcapng files
-- (velmora-cli convert X.ie2 X.pcapng, velmora-cli capture --output X.pcapng).
--
-- Each packet, on the link type DLT_USER0 (147), is one bus frame: a header in network byte
-- order, the data bytes, and one mark byte per data byte. docs/wireshark.md describes the
-- header byte by byte and how to install this file.
--
-- Display filter fields: iebus.master, iebus.slave, iebus.control, iebus.data, iebus.error
-- (present in a frame with an error: "iebus.error", "iebus.error contains \"parity\"") and
-- the others below. With the preference "Names file" (iebus.names_file) the unit and
-- command names of a names file (docs/names.md) are shown beside the addresses and data.
--
-- A packet shorter than its header says (a cut file, a short snapshot length) is shown as
-- far as it goes and marked as truncated; the dissector never raises an error on it.

local iebus = Proto("iebus", "IEBus frame (Velmora)")

-- The header of version 1; a later version may be longer, its data start at its length.
local HEADER_VERSION = 1
local HEADER_SIZE = 25

-- Offsets in the header.
local OFF_VERSION = 0
local OFF_HEADER_LENGTH = 1
local OFF_DATA_COUNT = 2
local OFF_SEQ = 4
local OFF_TIME = 8
local OFF_FLAGS = 12
local OFF_BROADCAST = 13
local OFF_BROADCAST_MARK = 14
local OFF_MASTER = 15
local OFF_MASTER_MARK = 17
local OFF_SLAVE = 18
local OFF_SLAVE_MARK = 20
local OFF_CONTROL = 21
local OFF_CONTROL_MARK = 22
local OFF_SIZE = 23
local OFF_SIZE_MARK = 24

-- Bits of the flags byte.
local FLAG_HIGHLIGHT = 0x01
local FLAG_ERROR = 0x02
local FLAG_EXT_EVENT = 0x04

-- The error marks of a field: a blank when it has none.
local MARK_NONE = 0x20
local mark_names = {
    [MARK_NONE] = "none",
    [0x70] = "parity error",       -- 'p'
    [0x61] = "acknowledge error",  -- 'a'
    [0x74] = "timing error",       -- 't'
}

local broadcast_names = { [0] = "broadcast", [1] = "individual" }

local control_names = {
    [0x0] = "Read status",
    [0x3] = "Read data and lock",
    [0x4] = "Read lock address (low 8 bits)",
    [0x5] = "Read lock address (high 4 bits)",
    [0x6] = "Read status and unlock",
    [0x7] = "Read data",
    [0xA] = "Write command and lock",
    [0xB] = "Write data and lock",
    [0xE] = "Write command",
    [0xF] = "Write data",
}

local fields = {
    version = ProtoField.uint8("iebus.version", "Header version"),
    header_length = ProtoField.uint8("iebus.header_length", "Header length"),
    data_count = ProtoField.uint16("iebus.data_count", "Data entries"),
    seq = ProtoField.uint32("iebus.seq", "Sequence number"),
    time = ProtoField.uint32("iebus.time", "Time (µs)"),
    flags = ProtoField.uint8("iebus.flags", "Flags", base.HEX),
    highlight = ProtoField.bool("iebus.flags.highlight", "Highlighted", 8, nil, FLAG_HIGHLIGHT),
    error_flag = ProtoField.bool("iebus.flags.error", "Error in a head field or a timing error",
                                 8, nil, FLAG_ERROR),
    ext_event = ProtoField.bool("iebus.flags.ext_event", "External trigger event", 8, nil,
                                FLAG_EXT_EVENT),
    -- Present only in a frame with an error: its error flag or any field's mark.
    error = ProtoField.string("iebus.error", "Errors"),
    broadcast = ProtoField.uint8("iebus.broadcast", "Broadcast bit", base.DEC, broadcast_names),
    broadcast_mark = ProtoField.uint8("iebus.broadcast.mark", "Mark", base.HEX, mark_names),
    master = ProtoField.uint16("iebus.master", "Master address", base.HEX),
    master_mark = ProtoField.uint8("iebus.master.mark", "Mark", base.HEX, mark_names),
    master_name = ProtoField.string("iebus.master.name", "Master name"),
    slave = ProtoField.uint16("iebus.slave", "Slave address", base.HEX),
    slave_mark = ProtoField.uint8("iebus.slave.mark", "Mark", base.HEX, mark_names),
    slave_name = ProtoField.string("iebus.slave.name", "Slave name"),
    control = ProtoField.uint8("iebus.control", "Control", base.HEX, control_names),
    control_mark = ProtoField.uint8("iebus.control.mark", "Mark", base.HEX, mark_names),
    size = ProtoField.uint8("iebus.size", "Message length"),
    size_mark = ProtoField.uint8("iebus.size.mark", "Mark", base.HEX, mark_names),
    data = ProtoField.bytes("iebus.data", "Data"),
    data_byte = ProtoField.uint8("iebus.data.byte", "Data byte", base.HEX),
    data_mark = ProtoField.uint8("iebus.data.mark", "Mark", base.HEX, mark_names),
    command = ProtoField.string("iebus.command", "Command"),
}
iebus.fields = fields

local experts = {
    mark = ProtoExpert.new("iebus.mark.error", "Field with an error mark",
                           expert.group.PROTOCOL, expert.severity.WARN),
    truncated = ProtoExpert.new("iebus.truncated", "Frame cut short",
                                expert.group.MALFORMED, expert.severity.ERROR),
    version = ProtoExpert.new("iebus.version.unknown", "Header of a later version",
                              expert.group.UNDECODED, expert.severity.NOTE),
}
iebus.experts = experts

iebus.prefs.names_file = Pref.string("Names file", "",
    "A unit and command names file (docs/names.md): names for unit addresses and for the " ..
    "commands sent to a unit. Empty: no names.")

-- Names files ---------------------------------------------------------------------------

-- The names file's limits (docs/names.md): a larger file, or one holding a NUL byte, is
-- refused whole; a longer line, a longer name or a longer key is a bad line.
local NAMES_FILE_LIMIT = 1024 * 1024
local LINE_LIMIT = 1000
local NAME_LIMIT = 100
local KEY_BYTES_LIMIT = 32
-- Bad lines named in the one report of a load; the rest are counted.
local REPORTED_BAD_LINES = 100

-- names.units[address] = name; names.commands[unit] = list of
-- { bytes = {...}, control = n or nil, name = text }.
local names = { units = {}, commands = {} }
local names_loaded_from = nil

-- Blanks are spaces and tabs.
local function trim(text)
    return (text:gsub("^[ \t]+", ""):gsub("[ \t]+$", ""))
end

local function parse_hex(text, max_digits)
    if #text < 1 or #text > max_digits or not text:match("^%x+$") then
        return nil
    end
    return tonumber(text, 16)
end

-- Whether `text` is well-formed UTF-8.
local function is_utf8(text)
    local i, n = 1, #text
    while i <= n do
        local c = text:byte(i)
        local follow
        if c < 0x80 then
            follow = 0
        elseif c >= 0xC2 and c <= 0xDF then
            follow = 1
        elseif c >= 0xE0 and c <= 0xEF then
            follow = 2
        elseif c >= 0xF0 and c <= 0xF4 then
            follow = 3
        else
            return false
        end
        for k = 1, follow do
            local f = text:byte(i + k)
            if f == nil or f < 0x80 or f > 0xBF then
                return false
            end
        end
        -- No overlong forms, no surrogates, nothing beyond U+10FFFF.
        local second = text:byte(i + 1)
        if (c == 0xE0 and second < 0xA0) or (c == 0xED and second > 0x9F) or
           (c == 0xF0 and second < 0x90) or (c == 0xF4 and second > 0x8F) then
            return false
        end
        i = i + follow + 1
    end
    return true
end

-- "01 02", "F: 01 02" or "F:30": the key bytes and the control value, or nil when malformed.
local function parse_command_key(key)
    local control = nil
    local control_text, rest = key:match("^(%x)[ \t]*:[ \t]*(.*)$")
    if control_text then
        control = tonumber(control_text, 16)
        key = rest
    end
    local bytes = {}
    for word in key:gmatch("[^ \t]+") do
        local value = parse_hex(word, 2)
        if value == nil then
            return nil
        end
        bytes[#bytes + 1] = value
    end
    if #bytes == 0 or #bytes > KEY_BYTES_LIMIT then
        return nil
    end
    return bytes, control
end

local function same_key(entry, bytes, control)
    if entry.control ~= control or #entry.bytes ~= #bytes then
        return false
    end
    for i = 1, #bytes do
        if entry.bytes[i] ~= bytes[i] then
            return false
        end
    end
    return true
end

-- Reads the names file at `path` as docs/names.md describes it. Returns the names and a
-- report for the user (nil when all was well).
local function read_names(path)
    local result = { units = {}, commands = {} }
    local file, open_error = io.open(path, "rb")
    if not file then
        return result, "cannot open the names file: " .. tostring(open_error)
    end
    local text, read_error = file:read(NAMES_FILE_LIMIT + 1)
    file:close()
    if text == nil and read_error then
        return result, "cannot read the names file " .. path .. ": " .. tostring(read_error) ..
                       "; no names are used"
    end
    text = text or ""
    if #text > NAMES_FILE_LIMIT then
        return result, "the names file " .. path .. " is larger than 1 MiB; no names are used"
    end
    if text:find("\0", 1, true) then
        return result, "the names file " .. path .. " holds NUL bytes (not a text file); " ..
                       "no names are used"
    end
    if text:sub(1, 3) == "\239\187\191" then
        text = text:sub(4)  -- a byte order mark
    end

    -- "units", a unit address for its commands, "none" before the first section, or
    -- "skipped" under a section that was reported.
    local section = "none"
    local bad = {}
    local number = 0
    for line in (text .. "\n"):gmatch("([^\n]*)\n") do
        number = number + 1
        line = line:gsub("\r$", "")
        local useful = trim((line:gsub(";.*$", "")))
        local first = trim(line):sub(1, 1)
        local ok = true
        if #line > LINE_LIMIT or not is_utf8(line) or line:find("[\0-\8\10-\31\127]") then
            ok = false
        elseif first == ";" or first == "#" or useful == "" then
            -- a comment or a blank line
        elseif first == "[" then
            local inside = useful:match("^%[[ \t]*(.-)[ \t]*%]$")
            local lowered = inside and inside:lower()
            local unit = lowered and lowered:match("^commands[ \t]+(%x+)$")
            if lowered == "units" then
                section = "units"
            elseif unit and parse_hex(unit, 3) then
                section = parse_hex(unit, 3)
            else
                section = "skipped"
                ok = false
            end
        elseif section ~= "skipped" then
            local key, value = useful:match("^([^=]*)=(.*)$")
            key = key and trim(key)
            value = value and trim(value)
            ok = key ~= nil and value ~= "" and #value <= NAME_LIMIT
            if ok and section == "units" then
                local address = parse_hex(key, 3)
                ok = address ~= nil and result.units[address] == nil
                if ok then
                    result.units[address] = value
                end
            elseif ok and type(section) == "number" then
                local bytes, control = parse_command_key(key)
                local list = result.commands[section] or {}
                ok = bytes ~= nil
                for _, entry in ipairs(list) do
                    ok = ok and not same_key(entry, bytes, control)
                end
                if ok then
                    list[#list + 1] = { bytes = bytes, control = control, name = value }
                    result.commands[section] = list
                end
            else
                ok = false  -- an entry before the first section
            end
        end
        if not ok then
            bad[#bad + 1] = number
        end
    end
    if #bad == 0 then
        return result, nil
    end
    local shown = {}
    for i = 1, math.min(#bad, REPORTED_BAD_LINES) do
        shown[i] = tostring(bad[i])
    end
    local more = #bad > REPORTED_BAD_LINES and (" and " .. (#bad - REPORTED_BAD_LINES) ..
                                                 " more") or ""
    return result, "the names file " .. path .. " has lines that were skipped: line " ..
                   table.concat(shown, ", ") .. more
end

-- Loads the names file of the preference when it changed.
local function current_names()
    local path = iebus.prefs.names_file or ""
    if path ~= names_loaded_from then
        names_loaded_from = path
        names = { units = {}, commands = {} }
        if path ~= "" then
            local report
            names, report = read_names(path)
            if report then
                report_failure("IEBus: " .. report)
            end
        end
    end
    return names
end

function iebus.prefs_changed()
    names_loaded_from = nil
end

-- The name of the command: the longest key that the data start with; for the same bytes an
-- entry for this control value beats one for every control value.
local function command_name(commands, control, data)
    if commands == nil then
        return nil
    end
    local best, best_length, best_specific = nil, 0, false
    for _, entry in ipairs(commands) do
        local bytes = entry.bytes
        if #bytes <= #data and (entry.control == nil or entry.control == control) then
            local matches = true
            for i = 1, #bytes do
                if bytes[i] ~= data[i] then
                    matches = false
                    break
                end
            end
            local specific = entry.control ~= nil
            if matches and (#bytes > best_length or
                            (#bytes == best_length and specific and not best_specific)) then
                best, best_length, best_specific = entry.name, #bytes, specific
            end
        end
    end
    return best
end

-- Dissection -------------------------------------------------------------------------------

local function mark_text(mark)
    return mark_names[mark] or string.format("unknown mark 0x%02x", mark)
end

-- Adds the mark (when the packet holds it) below its field's item; a mark that is no blank
-- is also an expert note. Returns the text for the Info column, or nil.
local function add_mark(item, field, range, what)
    if range == nil then
        return nil
    end
    local mark = range:uint()
    local mark_item = item:add(field, range)
    if mark ~= MARK_NONE then
        item:append_text(" [" .. mark_text(mark) .. "]")
        mark_item:add_proto_expert_info(experts.mark, what .. ": " .. mark_text(mark))
        return what .. " " .. mark_text(mark)
    end
    return nil
end

function iebus.dissector(tvb, pinfo, tree)
    local length = tvb:len()
    pinfo.cols.protocol:set("IEBus")
    local root = tree:add(iebus, tvb:range(0, length))
    -- The range of `size` bytes at `offset`, or nil where the packet ends before it.
    local function range_at(offset, size)
        if offset + size <= length then
            return tvb:range(offset, size)
        end
        return nil
    end
    local function add(parent, field, offset, size)
        local range = range_at(offset, size)
        return range and parent:add(field, range), range and range:uint()
    end

    add(root, fields.version, OFF_VERSION, 1)
    local _, header_length = add(root, fields.header_length, OFF_HEADER_LENGTH, 1)
    local version = length > OFF_VERSION and tvb:range(OFF_VERSION, 1):uint()
    if version and version ~= HEADER_VERSION then
        root:add_proto_expert_info(experts.version,
            "Header version " .. version .. ": the fields of version 1 are shown")
    end
    if header_length and header_length < HEADER_SIZE then
        root:add_proto_expert_info(experts.truncated,
            "Header length " .. header_length .. ", shorter than the " .. HEADER_SIZE ..
            " bytes of version 1")
        pinfo.cols.info:set("Frame header too short")
        return length
    end
    local _, count = add(root, fields.data_count, OFF_DATA_COUNT, 2)
    add(root, fields.seq, OFF_SEQ, 4)
    add(root, fields.time, OFF_TIME, 4)
    local flags_item = add(root, fields.flags, OFF_FLAGS, 1)
    if flags_item then
        flags_item:add(fields.highlight, tvb:range(OFF_FLAGS, 1))
        flags_item:add(fields.error_flag, tvb:range(OFF_FLAGS, 1))
        flags_item:add(fields.ext_event, tvb:range(OFF_FLAGS, 1))
    end

    local unit_names = current_names()
    local errors = {}
    local function note(text)
        if text then
            errors[#errors + 1] = text
        end
    end
    -- A head field with its mark, and the unit's name for an address.
    local function head_field(field, offset, size, mark_field, mark_offset, what, name_field)
        local item, value = add(root, field, offset, size)
        if item == nil then
            return nil, nil
        end
        note(add_mark(item, mark_field, range_at(mark_offset, 1), what))
        local name = name_field and unit_names.units[value]
        if name then
            item:append_text(" (" .. name .. ")")
            item:add(name_field, tvb:range(offset, size), name)
        end
        return value, name
    end

    head_field(fields.broadcast, OFF_BROADCAST, 1, fields.broadcast_mark, OFF_BROADCAST_MARK,
               "broadcast bit")
    local master, master_name = head_field(fields.master, OFF_MASTER, 2, fields.master_mark,
                                           OFF_MASTER_MARK, "master", fields.master_name)
    local slave, slave_name = head_field(fields.slave, OFF_SLAVE, 2, fields.slave_mark,
                                         OFF_SLAVE_MARK, "slave", fields.slave_name)
    local control = head_field(fields.control, OFF_CONTROL, 1, fields.control_mark,
                               OFF_CONTROL_MARK, "control")
    local size = head_field(fields.size, OFF_SIZE, 1, fields.size_mark, OFF_SIZE_MARK, "length")
    if size == nil or count == nil or header_length == nil then
        root:add_proto_expert_info(experts.truncated, "Frame cut short in its header")
        pinfo.cols.info:set("Frame cut short in its header")
        return length
    end

    -- The data bytes, then their marks; as many as the packet holds.
    local data_start = header_length
    local marks_start = data_start + count
    local present = math.max(0, math.min(count, length - data_start))
    local data = {}
    local hex = {}
    if present > 0 then
        local data_item = root:add(fields.data, tvb:range(data_start, present))
        for i = 0, present - 1 do
            local byte_range = tvb:range(data_start + i, 1)
            local value = byte_range:uint()
            data[#data + 1] = value
            hex[#hex + 1] = string.format("%02X", value)
            local byte_item = data_item:add(fields.data_byte, byte_range)
            byte_item:prepend_text(string.format("[%d] ", i))
            note(add_mark(byte_item, fields.data_mark, range_at(marks_start + i, 1),
                          "data byte " .. i))
        end
    end

    local source = string.format("%03X", master)
    local destination = string.format("%03X", slave)
    local source_label = master_name and (source .. " (" .. master_name .. ")") or source
    local destination_label = slave_name and (destination .. " (" .. slave_name .. ")") or
                              destination
    pinfo.cols.src:set(source_label)
    pinfo.cols.dst:set(destination_label)
    root:append_text(string.format(", %s → %s, %s", source_label, destination_label,
                                   control_names[control] or string.format("control %X", control)))

    local info = string.format("%s → %s %X %02X", source, destination, control, size)
    if #hex > 0 then
        info = info .. ": " .. table.concat(hex, " ")
    end
    local command = command_name(unit_names.commands[slave], control, data)
    if command then
        root:add(fields.command, tvb:range(data_start, present), command)
        root:append_text(": " .. command)
        info = info .. " [" .. command .. "]"
    end
    -- Arithmetic rather than a bit library: Wireshark's Lua is 5.2 or later, which differ in it.
    local error_flag = length > OFF_FLAGS and
                       math.floor(tvb:range(OFF_FLAGS, 1):uint() / FLAG_ERROR) % 2 == 1
    if #errors > 0 or error_flag then
        local text = #errors > 0 and table.concat(errors, ", ") or "error flag"
        root:add(fields.error, tvb:range(0, length), text):set_generated()
        info = info .. " [" .. text .. "]"
    end
    if marks_start + count > length then
        root:add_proto_expert_info(experts.truncated,
            string.format("Frame cut short: %d data entries announced, %d data bytes and %d " ..
                          "marks present", count, present,
                          math.max(0, math.min(count, length - marks_start))))
        info = info .. " [cut short]"
    end
    pinfo.cols.info:set(info)
    return length
end

DissectorTable.get("wtap_encap"):add(wtap_encaps.USER0, iebus)
