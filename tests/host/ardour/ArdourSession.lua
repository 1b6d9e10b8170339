-- What the tests of Vastrin in Ardour 7 without a window (ardour7-lua, Dummy backend) share: checks, files, the
-- plug-in's controls and saved parameters, the engine's cycles, the transport, sessions. A test sets `vastrinPlugin`
-- (the name Ardour finds the plug-in by, and its type) before it adds a track, and ends with `finish ()`. The folder
-- for sessions comes in VASTRIN_ARDOUR_WORK (empty, writable).

-- Unbuffered, so that a run cut off at its timeout shows what it checked so far.
io.stdout:setvbuf ("no")

work = assert (os.getenv ("VASTRIN_ARDOUR_WORK"))
rate = 48000
failures = 0

function check (ok, what)
	print ((ok and "ok: " or "FAIL: ") .. what)
	if not ok then failures = failures + 1 end
end

function near (a, b, tolerance) return a ~= nil and math.abs (a - b) <= tolerance end

function readFile (path)
	local file = io.open (path, "rb")
	if file == nil then return nil end
	local text = file:read ("a")
	file:close ()
	return text
end

function writeFile (path, text)
	local file = assert (io.open (path, "wb"))
	file:write (text)
	file:close ()
end

-- The parameters in a state's XML text: { id = value }.
function parametersOf (xml)
	local values = {}
	for id, value in xml:gmatch ('<PARAM id="([^"]+)" value="([^"]+)"') do values[id] = tonumber (value) end
	return values
end

function attributeOf (xml, name) return xml:match ("^<%?xml[^>]*>%s*<[^>]-" .. name .. '="([^"]*)"') end

-- The plug-in on the track of that name, or on the first track that has one.
function vastrin (track)
	for route in Session:get_routes ():iter () do
		local processor = route:nth_plugin (0)
		if not processor:isnil () and (track == nil or route:name () == track) then return processor:to_plugininsert () end
	end
end

-- A control of the plug-in by Ardour's name: a port's ("Mix") or an earlier release's property ("property-…:mix").
function control (insert, name)
	for parameter in insert:to_automatable ():all_automatable_params ():iter () do
		local ac = insert:to_automatable ():automation_control (parameter, false)
		if ac:name () == name then return ac end
	end
end

-- Waits for the engine to process a few cycles (every cycle runs the plug-in, rolling or not).
function runCycles ()
	local start = AudioEngine:processed_samples ()
	for _ = 1, 500 do
		if AudioEngine:processed_samples () - start >= 4 * 1024 then return end
		ARDOUR.LuaAPI.usleep (5000)
	end
	error ("the engine does not run")
end

-- Plays from `from` seconds until the transport passed `to` seconds, then stops; returns where it stopped (seconds).
function play (from, to)
	Session:request_locate (math.floor (from * rate), false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	for _ = 1, 500 do
		if Session:transport_sample () == math.floor (from * rate) then break end
		ARDOUR.LuaAPI.usleep (5000)
	end
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	for _ = 1, 2000 do
		if Session:transport_sample () >= to * rate then break end
		ARDOUR.LuaAPI.usleep (5000)
	end
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	for _ = 1, 500 do
		if not Session:transport_rolling () then break end
		ARDOUR.LuaAPI.usleep (5000)
	end
	runCycles ()
	return Session:transport_sample () / rate
end

function set (ac, value) ac:set_value (value, PBD.GroupControlDisposition.NoGroup) end

function save () Session:save_state ("", false, false, false, false, false) end

function open (dir, name)
	Session = load_session (dir, name)
	assert (Session ~= nil, "Ardour opens " .. dir)
	runCycles ()
end

-- Lua's references to a session's plug-ins keep their instances alive after the session closes (unlike Ardour's own
-- reopen, which ends them first): the collection drops those the test no longer holds, so that the reopened
-- instances do not meet their own earlier selves (whose link ids they would not take). A test drops its references
-- (`insert = nil`) before a reopen.
function reopen (dir, name)
	save ()
	collectgarbage ()
	close_session ()
	collectgarbage ()
	open (dir, name)
end

function addTrack (name)
	local track = Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	local plugin = ARDOUR.LuaAPI.new_plugin (Session, vastrinPlugin.name, vastrinPlugin.type, "")
	assert (not plugin:isnil (), "Ardour finds Vastrin (" .. vastrinPlugin.name .. ")")
	track:add_processor_by_index (plugin, 0, nil, true)
	runCycles ()
end

function newSession (name)
	local dir = work .. "/" .. name
	Session = create_session (dir, name, rate)
	assert (Session ~= nil)
	addTrack ("Drums")
	return dir
end

function finish ()
	print (failures == 0 and "all passed" or (failures .. " failed"))
	os.exit (failures == 0 and 0 or 1)
end

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)
