-- Vastrin's LV2 in Ardour 7 without a window (ardour7-lua, Dummy backend): which value plays and is saved after
-- earlier releases' projects and presets, across a reopen, the host's controls, lanes and refused states, and who an
-- instance is after another's preset, a save while deactivated and a copy of its track. Run by InArdourTest.sh, which
-- gives the folders in VASTRIN_ARDOUR_WORK (empty, writable) and VASTRIN_ARDOUR_FIXTURES, and HOME holding the preset
-- an earlier release saved (the presets the test saves land there too). What plays is read from the plug-in's state as
-- Ardour saves it.
-- The fixtures were saved by 5e8817e's LV2 (built from `git archive 5e8817e`) in this same ardour7-lua: the project
-- (Threshold 0.74, Output -2 dB, a Mix lane on the property from 0.1 to 0.9 over 8 s, Play; its session file and
-- the plug-in state Ardour wrote) and the preset "Vastrin 5e8817e" (Output -7.2 dB, Leveling 0.2; its bundle).

local fixtures = assert (os.getenv ("VASTRIN_ARDOUR_FIXTURES"))
local uri = "https://velmora.org/plugins/vastrin"

dofile (assert (os.getenv ("VASTRIN_ARDOUR_SCRIPTS")) .. "/ArdourSession.lua")
vastrinPlugin = { name = uri, type = ARDOUR.PluginType.LV2 }

-- JUCE's base-64 text of a memory block ("size.chars"): six bits per character, least significant bit first.
local function juceBase64Decode (text)
	local alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
	local size, chars = text:match ("^(%d+)%.(.*)$")
	if size == nil then return nil end
	local bytes, accumulator, bits = {}, 0, 0
	for c in chars:gmatch (".") do
		local value = alphabet:find (c, 1, true)
		if value ~= nil then
			accumulator = accumulator | ((value - 1) << bits)
			bits = bits + 6
			while bits >= 8 do
				bytes[#bytes + 1] = string.char (accumulator & 0xff)
				accumulator = accumulator >> 8
				bits = bits - 8
			end
		end
	end
	return table.concat (bytes):sub (1, tonumber (size))
end

local function juceBase64Encode (bytes)
	local alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
	local chars, accumulator, bits = {}, 0, 0
	for i = 1, #bytes do
		accumulator = accumulator | (bytes:byte (i) << bits)
		bits = bits + 8
		while bits >= 6 do
			chars[#chars + 1] = alphabet:sub ((accumulator & 63) + 1, (accumulator & 63) + 1)
			accumulator = accumulator >> 6
			bits = bits - 6
		end
	end
	if bits > 0 then chars[#chars + 1] = alphabet:sub ((accumulator & 63) + 1, (accumulator & 63) + 1) end
	return #bytes .. "." .. table.concat (chars)
end

-- The plug-in states that the session saved last names, in its order: { { track =, path =, xml = } }, `xml` the text
-- of the processor's state block.
local function savedStates (dir)
	local listing = io.popen ("ls '" .. dir .. "'/*.ardour")
	local session = readFile (listing:read ("l") or "") or ""
	listing:close ()
	local states, starts = {}, {}
	for start in session:gmatch ("()<Route ") do starts[#starts + 1] = start end
	starts[#starts + 1] = #session + 1
	for i = 1, #starts - 1 do
		local route = session:sub (starts[i], starts[i + 1] - 1)
		local id = route:match ('<Processor id="(%d+)"[^>]-unique%-id="' .. uri:gsub ("%p", "%%%0") .. '"')
		local stateDir = id and route:match ('<Processor id="' .. id .. '".-state%-dir="([^"]+)"')
		if stateDir then
			local path = dir .. "/plugins/" .. id .. "/" .. stateDir .. "/state.ttl"
			local blob = juceBase64Decode ((readFile (path) or ""):match ('StateString>%s+"([^"]*)"') or "") or ""
			local length = #blob >= 8 and string.unpack ("<I4", blob, 5) or 0
			states[#states + 1] = { track = route:match ('^<Route [^>]-name="([^"]*)"'), path = path, xml = blob:sub (9, 8 + length) }
		end
	end
	return states
end

-- Writes a state's XML text back as the processor's state block ("VC2!", the text's length, the text, a zero byte).
local function writeState (state, xml)
	local block = "VC2!" .. string.pack ("<I4", #xml) .. xml .. "\0"
	writeFile (state.path, readFile (state.path):gsub ('(StateString>%s+)"[^"]*"', "%1\"" .. juceBase64Encode (block) .. "\""))
end

-- The parameters in the first plug-in state that the session saved last names: { id = value }.
local function savedParameters (dir)
	local state = savedStates (dir)[1]
	return parametersOf (state and state.xml or "")
end

local function property (id) return "property-" .. uri .. ":" .. id end

-- A copy of the earlier release's project with its Mix lane made flat at 0.1 (Play), opened; returns its folder.
local function openFlatCopy (name)
	local dir = work .. "/" .. name
	os.execute ("cp -R '" .. fixtures .. "/ardour-5e8817e-project' '" .. dir .. "'")
	local session, flattened = readFile (dir .. "/earlier.ardour"):gsub ("b30720 0%.90000000000000002", "b30720 0.10000000000000001")
	assert (flattened == 1, "the fixture's Mix lane is made flat")
	writeFile (dir .. "/earlier.ardour", session)
	open (dir, "earlier")
	return dir
end

-- A project saved with 5e8817e's LV2: Threshold 0.74, Output -2 dB, and a Mix lane from 0.1 to 0.9 over 8 s on
-- Play, drawn on the parameter's property. The lane drives the plug-in and is kept; the state is what plays.
do
	local dir = work .. "/earlier"
	os.execute ("cp -R '" .. fixtures .. "/ardour-5e8817e-project' '" .. dir .. "'")
	open (dir, "earlier")
	local mix = control (vastrin (), property ("mix"))
	check (mix ~= nil and mix:alist ():size () == 2 and mix:automation_state () == ARDOUR.AutoState.Play,
	       "the earlier release's Mix lane is there, on Play")
	local lane = function (seconds) return 0.1 + 0.8 * seconds / 8 end
	local at = play (6.0, 6.3)
	save ()
	local values = savedParameters (dir)
	check (near (values.mix, lane (at), 0.01), "the lane drives Mix: " .. tostring (values.mix) .. " at " .. at .. " s")
	check (near (values.detail, 0.74, 1e-4) and near (values.output, -2.0, 1e-4),
	       "the project's state plays over the ports' defaults: Threshold " .. tostring (values.detail) .. ", Output " .. tostring (values.output))
	play (1.0, 1.3)
	mix = nil
	reopen (dir, "earlier")
	mix = control (vastrin (), property ("mix"))
	check (mix ~= nil and mix:alist ():size () == 2 and mix:automation_state () == ARDOUR.AutoState.Play,
	       "the lane is saved again")
	at = play (2.0, 2.3)
	save ()
	values = savedParameters (dir)
	check (near (values.mix, lane (at), 0.01), "and still drives Mix: " .. tostring (values.mix) .. " at " .. at .. " s")
	close_session ()
end

-- A preset that holds only the plug-in's state (5e8817e's, Output -7.2 dB and Leveling 0.2) loaded after Ardour's
-- Output control moved to +7.4 dB: the preset plays, and still after saving and reopening, until the host moves
-- the control again.
do
	local dir = newSession ("preset")
	local insert = vastrin ()
	set (control (insert, "Output"), 7.4)
	runCycles ()
	save ()
	check (near (savedParameters (dir).output, 7.4, 1e-4), "the host's Output control plays")
	local preset = insert:plugin (0):preset_by_label ("Vastrin 5e8817e")
	check (preset ~= nil and preset.valid, "Ardour lists the earlier release's preset")
	insert:plugin (0):load_preset (preset)
	insert = nil
	runCycles ()
	for _, step in ipairs ({ "loaded", "reopened" }) do
		if step == "reopened" then reopen (dir, "preset") else save () end
		local values = savedParameters (dir)
		check (near (values.output, -7.2, 1e-4) and near (values.leveling, 0.2, 1e-4),
		       "the preset plays, " .. step .. ": Output " .. tostring (values.output) .. ", Leveling " .. tostring (values.leveling))
	end
	set (control (vastrin (), "Output"), 3.0)
	runCycles ()
	save ()
	check (near (savedParameters (dir).output, 3.0, 1e-4), "the host's next move of the control plays")
	close_session ()
end

-- A PARAM's value in a state's XML set to `value`.
local function withParameter (xml, id, value)
	return (xml:gsub ('(<PARAM id="' .. id .. '" value=")[^"]*"', "%1" .. value .. '"'))
end

local function linkOn (xml)
	local values = parametersOf (xml)
	return values.instanceLinkMode == 0 and values.instanceLinkEnable == 1
end

-- A copy of a track made as Ardour duplicates one (a route made from the track's saved state): its plug-in is a new
-- instance given the original's state.
local function copyTrack (dir, track, name)
	save ()
	local session = readFile ((io.popen ("ls '" .. dir .. "'/*.ardour"):read ("l")))
	local route = assert (session:match ('(<Route [^>]-name="' .. track .. '".-</Route>)'), "the track is saved")
	local template = dir .. "/" .. track .. ".template"
	writeFile (template, '<?xml version="1.0" encoding="UTF-8"?>\n' .. route)
	local made = Session:new_route_from_template (1, ARDOUR.PresentationInfo.max_order, template, name, ARDOUR.PlaylistDisposition.NewPlaylist)
	assert (made:size () == 1, "Ardour copies the track")
	runCycles ()
end

-- Two instances: Kick links to Snare, Snare (named "Snare Top", LINK on) links to Kick. Kick's preset (saved while
-- Kick's LINK is off) loaded into Snare changes Snare's sound only: its link id, its name, its links and LINK's on/off,
-- and Kick's link to it, stay, also after a save and reopen. Then Snare saved deactivated and reopened twice is still
-- who it was; a copy of Snare's track is an instance of its own (another id, a name of its own, no links).
do
	local dir = newSession ("identity")
	addTrack ("Snare")
	save ()
	close_session ()
	local states = savedStates (dir)
	assert (#states == 2 and states[1].track == "Drums" and states[2].track == "Snare", "two instances saved")
	local kickId, snareId = attributeOf (states[1].xml, "instanceLinkId"), attributeOf (states[2].xml, "instanceLinkId")
	writeState (states[1], (states[1].xml:gsub ('selectedInstanceLinkIds="[^"]*"', 'selectedInstanceLinkIds="' .. snareId .. '"')))
	writeState (states[2], withParameter (withParameter (states[2].xml:gsub ('selectedInstanceLinkIds="[^"]*"', 'selectedInstanceLinkIds="' .. kickId .. '"')
	                                                                :gsub ('instanceLinkName="[^"]*"', 'instanceLinkName="Snare Top"'),
	                                                    "instanceLinkMode", "0"), "instanceLinkEnable", "1"))
	open (dir, "identity")
	set (control (vastrin ("Drums"), "Mix"), 0.3)
	-- Snare's window writes LINK to the host's controls as the user links (Kick's stay off).
	set (control (vastrin ("Snare"), "Instance Link Mode"), 0)
	set (control (vastrin ("Snare"), "Instance Link Enable"), 1)
	runCycles ()
	vastrin ("Drums"):plugin (0):save_preset ("Kick's sound")
	local preset = vastrin ("Snare"):plugin (0):preset_by_label ("Kick's sound")
	check (preset ~= nil and preset.valid, "Ardour lists Kick's preset")
	vastrin ("Snare"):plugin (0):load_preset (preset)
	runCycles ()
	for _, step in ipairs ({ "loaded", "reopened" }) do
		if step == "reopened" then reopen (dir, "identity") else save () end
		local kick, snare = table.unpack (savedStates (dir))
		check (near (parametersOf (snare.xml).mix, 0.3, 1e-4), "Kick's preset plays on Snare, " .. step .. ": Mix " .. tostring (parametersOf (snare.xml).mix))
		check (attributeOf (snare.xml, "instanceLinkId") == snareId and attributeOf (snare.xml, "instanceLinkName") == "Snare Top"
		       and attributeOf (snare.xml, "selectedInstanceLinkIds") == kickId,
		       "Snare is who it was, " .. step .. ": " .. tostring (attributeOf (snare.xml, "instanceLinkId")) .. " (" .. snareId .. "), "
		       .. tostring (attributeOf (snare.xml, "instanceLinkName")) .. ", links " .. tostring (attributeOf (snare.xml, "selectedInstanceLinkIds")))
		check (attributeOf (kick.xml, "instanceLinkId") == kickId and attributeOf (kick.xml, "selectedInstanceLinkIds") == snareId,
		       "Kick still links to Snare, " .. step)
		check (linkOn (snare.xml) and not linkOn (kick.xml), "Snare's LINK stays on, " .. step)
	end

	-- Saved with Snare deactivated (the processor's toggle): Ardour restores its state after it has run, at every open.
	vastrin ("Snare"):deactivate ()
	for round = 1, 2 do
		reopen (dir, "identity")
		save ()
		local kick, snare = table.unpack (savedStates (dir))
		check (attributeOf (snare.xml, "instanceLinkId") == snareId and attributeOf (snare.xml, "instanceLinkName") == "Snare Top"
		       and attributeOf (snare.xml, "selectedInstanceLinkIds") == kickId and linkOn (snare.xml)
		       and attributeOf (kick.xml, "selectedInstanceLinkIds") == snareId,
		       "Snare saved deactivated is who it was at open " .. round .. ": " .. tostring (attributeOf (snare.xml, "instanceLinkId"))
		       .. ", " .. tostring (attributeOf (snare.xml, "instanceLinkName")) .. ", links " .. tostring (attributeOf (snare.xml, "selectedInstanceLinkIds")))
	end
	vastrin ("Snare"):activate ()

	copyTrack (dir, "Snare", "Snare copy")
	save ()
	local kick, snare, copy = table.unpack (savedStates (dir))
	local copyId = copy and attributeOf (copy.xml, "instanceLinkId")
	check (copy ~= nil and copyId ~= snareId and copyId ~= kickId and attributeOf (copy.xml, "instanceLinkName") == "Snare Top 2"
	       and attributeOf (copy.xml, "selectedInstanceLinkIds") == "" and not linkOn (copy.xml),
	       "a copy of Snare's track has an id and a name of its own and no links: " .. tostring (copyId) .. ", "
	       .. tostring (copy and attributeOf (copy.xml, "instanceLinkName")))
	check (attributeOf (snare.xml, "instanceLinkId") == snareId and attributeOf (snare.xml, "instanceLinkName") == "Snare Top"
	       and attributeOf (kick.xml, "selectedInstanceLinkIds") == snareId, "Snare and Kick's link to it are as they were")
	close_session ()
end

-- The earlier release's project with its Mix lane made flat at 0.1 (Play). Ardour sends the lane's value every
-- cycle and again at the first cycle after the project opens: a value moved by hand on the port, then a preset loaded
-- (Kick's, Mix 0.3), plays over the flat lane, and still after saving and reopening.
do
	local dir = openFlatCopy ("flat")
	for _, case in ipairs ({ { "the port moved by hand", 0.7 }, { "a preset loaded", 0.3 } }) do
		if case[2] == 0.7 then
			set (control (vastrin (), "Mix"), case[2])
		else
			local preset = vastrin ():plugin (0):preset_by_label ("Kick's sound")
			check (preset ~= nil and preset.valid, "Ardour lists Kick's preset in another project")
			vastrin ():plugin (0):load_preset (preset)
		end
		play (1.0, 1.3)
		save ()
		check (near (savedParameters (dir).mix, case[2], 1e-4), case[1] .. " plays over the flat lane: " .. tostring (savedParameters (dir).mix))
		reopen (dir, "earlier")
		play (2.0, 2.3)
		save ()
		check (near (savedParameters (dir).mix, case[2], 1e-4), "and after a reopen: " .. tostring (savedParameters (dir).mix))
	end
	-- Saved deactivated and reopened (its state restored after it has run): what the lane last sent is remembered,
	-- so once active again the flat lane is still no change.
	vastrin ():deactivate ()
	reopen (dir, "earlier")
	reopen (dir, "earlier")
	vastrin ():activate ()
	play (1.0, 1.3)
	save ()
	check (near (savedParameters (dir).mix, 0.3, 1e-4), "and after reopening it saved deactivated: " .. tostring (savedParameters (dir).mix))
	close_session ()
end

-- The same flat earlier lane (0.1) beside a flat lane of this version on the port, drawn at the value its control
-- shows (no change: the earlier lane plays), both in Play; the earlier one plays, also after a reopen and through an
-- export (Ardour sends it at every cycle of both). Set to Manual, it sends nothing, and the port's lane plays from
-- the next cycle: in playback, after a reopen, in an export.
do
	local dir = openFlatCopy ("twolanes")
	local mix = control (vastrin (), "Mix")
	local port = mix:get_value ()
	check (not near (port, 0.1, 0.05), "the port's control shows another value than the earlier lane: " .. port)
	mix:alist ():add (Temporal.timepos_t (0), port, false, true)
	mix:alist ():add (Temporal.timepos_t (8 * rate), port, false, true)
	mix:set_automation_state (ARDOUR.AutoState.Play)
	local function plays (value, what)
		save ()
		check (near (savedParameters (dir).mix, value, 1e-4), what .. ": Mix " .. tostring (savedParameters (dir).mix))
	end
	local function export ()
		local job = Session:simple_export ()
		job:set_folder (dir)
		job:set_name ("export")
		job:set_range (0, 2 * rate)
		assert (job:set_preset ("df340c53-88b5-4342-a1c8-58e0704872ea") and job:run_export (), "Ardour exports the project")
		runCycles ()
	end
	play (1.0, 1.3)
	plays (0.1, "two flat lanes: the earlier one plays")
	mix = nil
	reopen (dir, "earlier")
	plays (0.1, "and after a reopen")
	export ()
	plays (0.1, "and through an export")
	control (vastrin (), property ("mix")):set_automation_state (ARDOUR.AutoState.Off)
	runCycles ()
	plays (port, "the earlier lane set to Manual: the port's lane plays")
	play (1.0, 1.3)
	plays (port, "in playback")
	reopen (dir, "earlier")
	play (2.0, 2.3)
	plays (port, "after a reopen")
	export ()
	plays (port, "in an export")
	close_session ()
end

-- This version's own lane on a port, starting flat at the port's default: it plays from its start after reopening,
-- follows its moves beside a flat earlier lane of the same parameter, and a control playing a lane does not take
-- another value.
do
	local dir = newSession ("lane")
	local mix = control (vastrin (), "Mix")
	set (mix, 0.5)
	runCycles ()
	local lane = mix:alist ()
	lane:add (Temporal.timepos_t (0), 1.0, false, true)
	lane:add (Temporal.timepos_t (4 * rate), 1.0, false, true)
	lane:add (Temporal.timepos_t (8 * rate), 0.0, false, true)
	mix:set_automation_state (ARDOUR.AutoState.Play)
	mix, lane = nil, nil
	reopen (dir, "lane")
	play (0.5, 0.8)
	save ()
	check (near (savedParameters (dir).mix, 1.0, 1e-4), "the lane plays from its start: " .. tostring (savedParameters (dir).mix))
	-- An earlier lane on the same parameter, flat, also in Play: Ardour sends its value every cycle, which is no
	-- change, so the port's lane that moves plays.
	local earlier = control (vastrin (), property ("mix"))
	earlier:alist ():add (Temporal.timepos_t (0), 0.3, false, true)
	earlier:alist ():add (Temporal.timepos_t (8 * rate), 0.3, false, true)
	earlier:set_automation_state (ARDOUR.AutoState.Play)
	local at = play (6.0, 6.3)
	save ()
	check (near (savedParameters (dir).mix, 1.0 - (at - 4) / 4, 0.01), "and follows it, beside a flat earlier lane: " .. tostring (savedParameters (dir).mix) .. " at " .. at .. " s")
	set (control (vastrin (), "Mix"), 0.2)
	runCycles ()
	save ()
	check (near (savedParameters (dir).mix, 1.0 - (at - 4) / 4, 0.01), "a value the playing control refuses does not play: " .. tostring (savedParameters (dir).mix))
	close_session ()
end

-- A project whose state the plug-in refuses, or which holds none: the host's values (Threshold 0.74, Mix 0.25) play
-- and are saved.
for _, case in ipairs ({ { "refused", '"9.AAAAAAAAAAAA"' }, { "missing", nil } }) do
	local name = "state" .. case[1]
	local dir = newSession (name)
	local insert = vastrin ()
	set (control (insert, "Threshold"), 0.74)
	set (control (insert, "Mix"), 0.25)
	runCycles ()
	save ()
	close_session ()
	local listing = io.popen ("ls '" .. dir .. "'/plugins/*/state*/state.ttl")
	for path in listing:lines () do
		local text = readFile (path)
		if case[2] ~= nil then
			text = text:gsub ('(StateString>%s+)"[^"]*"', "%1" .. case[2])
		else
			text = text:gsub ('%s*<' .. uri:gsub ("%p", "%%%0") .. ':StateString>%s+"[^"]*"%s*;?', "")
		end
		writeFile (path, text)
	end
	listing:close ()
	open (dir, name)
	save ()
	local values = savedParameters (dir)
	check (near (values.detail, 0.74, 1e-4) and near (values.mix, 0.25, 1e-4),
	       "a " .. case[1] .. " state leaves the host's values: Threshold " .. tostring (values.detail) .. ", Mix " .. tostring (values.mix))
	close_session ()
end

finish ()
