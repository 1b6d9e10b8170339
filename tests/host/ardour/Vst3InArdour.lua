-- Vastrin's VST3 in Ardour 7 without a window (ardour7-lua, Dummy backend): a preset saved and loaded returns (JUCE's
-- wrapper told the host of the new values from inside the host's preset load, where Ardour 7.3 waits for good), the
-- host's control shows the preset's value, and the preset plays, also after the project is saved and reopened. Run by
-- InArdourTest.sh with the bundle scanned into HOME (the presets the test saves land there too); the run's timeout
-- ends a frozen host. What plays is read from the plug-in's state as Ardour saves it.

dofile (assert (os.getenv ("VASTRIN_ARDOUR_SCRIPTS")) .. "/ArdourSession.lua")
vastrinPlugin = { name = "Vastrin", type = ARDOUR.PluginType.VST3 }

-- Base 64 (RFC 4648) to bytes; Ardour keeps a VST3's state in the session file as such a `<chunk>`.
local function base64Decode (text)
	local alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
	local bytes, accumulator, bits = {}, 0, 0
	for c in text:gmatch ("[^=%s]") do
		accumulator = (accumulator << 6) | (alphabet:find (c, 1, true) - 1)
		bits = bits + 6
		if bits >= 8 then
			bits = bits - 8
			bytes[#bytes + 1] = string.char ((accumulator >> bits) & 0xff)
		end
	end
	return table.concat (bytes)
end

-- The parameters of the first plug-in whose state the session saved last: { id = value }. The chunk holds the
-- processor's state block ("VC2!", the XML text's length, the text) after the wrapper's own header.
local function savedParameters (dir)
	local listing = io.popen ("ls '" .. dir .. "'/*.ardour")
	local session = readFile (listing:read ("l") or "") or ""
	listing:close ()
	local blob = base64Decode (session:match ("<vst3[^>]*>.-<chunk>([^<]*)</chunk>") or "")
	local start = blob:find ("VC2!", 1, true)
	local length = start and string.unpack ("<I4", blob, start + 4) or 0
	return parametersOf (start and blob:sub (start + 8, start + 7 + length) or "")
end

-- Waits, a bounded time, until the host's control shows `value`.
local function shows (ac, value)
	for _ = 1, 400 do
		if near (ac:get_value (), value, 1e-4) then return true end
		ARDOUR.LuaAPI.usleep (5000)
	end
	return false
end

-- A preset holding Mix 0.3, saved, then loaded after Ardour's Mix control moved to 0.8.
do
	local dir = newSession ("preset")
	local insert = vastrin ()
	set (control (insert, "Mix"), 0.3)
	runCycles ()
	check (insert:plugin (0):save_preset ("Quiet mix") ~= nil, "Ardour saves a preset of the VST3")
	set (control (insert, "Mix"), 0.8)
	runCycles ()
	local preset = insert:plugin (0):preset_by_label ("Quiet mix")
	check (preset ~= nil and preset.valid, "Ardour lists the VST3's preset")
	check (insert:plugin (0):load_preset (preset), "loading the preset returns")
	runCycles ()
	check (shows (control (insert, "Mix"), 0.3), "the host's Mix control shows the preset's value: " .. control (insert, "Mix"):get_value ())
	insert = nil
	for _, step in ipairs ({ "loaded", "reopened" }) do
		if step == "reopened" then reopen (dir, "preset") else save () end
		local values = savedParameters (dir)
		check (near (values.mix, 0.3, 1e-4), "the preset plays, " .. step .. ": Mix " .. tostring (values.mix))
		check (near (control (vastrin (), "Mix"):get_value (), 0.3, 1e-4), "and the host's control shows it, " .. step)
	end
	close_session ()
end

finish ()
