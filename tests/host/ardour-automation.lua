-- For ardour-automation.sh, run by ardour7-lua: a session at 44.1 kHz on the dummy backend (its inputs play
-- white noise), one stereo track with the plug-in, noise recorded onto it and moved a second into the session;
-- the plug-in's output gain automated as a step at STEP_AT (discrete points, in audio or music time). Saves the
-- session with the step and, as the snapshot "flat", with the step's two points at the same value.
-- Reads SESSION_DIR, SESSION_NAME, FORMAT (LV2 or VST3), URI, PARAMETER, FROM, TO, STEP_AT, TIME_DOMAIN
-- (audio or music) and SECONDS_TO_RECORD from the environment.
local dir, name, format, uri = os.getenv("SESSION_DIR"), os.getenv("SESSION_NAME"), os.getenv("FORMAT"), os.getenv("URI")
local parameter, from, to = os.getenv("PARAMETER"), tonumber(os.getenv("FROM")), tonumber(os.getenv("TO"))
local stepAt, seconds = tonumber(os.getenv("STEP_AT")), tonumber(os.getenv("SECONDS_TO_RECORD"))

-- Polls a condition every 50 ms for up to 20 s (a bound for a failing run only).
local function waitFor(condition)
  for _ = 1, 400 do
    if condition() then return true end
    ARDOUR.LuaAPI.usleep(50000)
  end
  return condition()
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
backend:set_device_name("Uniform White Noise")
assert(create_session(dir, name, 44100), "the session was not created")

local track = Session:new_audio_track(2, 2, nil, 1, "Noise", ARDOUR.PresentationInfo.max_order,
  ARDOUR.TrackMode.Normal, false, false):front()
track:input():audio(0):connect("system:capture_1")
track:input():audio(1):connect("system:capture_2")

-- Music time is what Ardour 7 gives new automation by default.
local pluginType = format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
local domain = os.getenv("TIME_DOMAIN") == "music" and Temporal.TimeDomain.BeatTime or Temporal.TimeDomain.AudioTime
local insert = ARDOUR.LuaAPI.new_plugin_with_time_domain(Session, uri, pluginType, domain, "")
assert(not insert:isnil(), "the plug-in did not load")
assert(track:add_processor_by_index(insert, 0, nil, true) == 0, "the plug-in was not inserted")

track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
assert(waitFor(function() return Session:actively_recording() end), "not recording")
ARDOUR.LuaAPI.usleep(math.floor(seconds * 1000000))
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
assert(waitFor(function() return not Session:transport_rolling() end), "the transport did not stop")
assert(waitFor(function() return Session:current_end_sample() > Session:current_start_sample() end),
  "nothing was recorded")

local take
for region in track:playlist():region_list():iter() do take = region end
assert(take, "no take on the track")
local lead = 44100
take:set_position(Temporal.timepos_t(lead))
take:to_audioregion():set_fade_in_active(false)
take:to_audioregion():set_fade_out_active(false)
Session:locations():session_range_location():set(Temporal.timepos_t(0), Temporal.timepos_t(lead + take:length():samples()))

-- LV2 properties are named by their IRI, VST3 parameters by their name.
local automatable, control = insert:to_automatable(), nil
for p in automatable:all_automatable_params():iter() do
  local c = automatable:automation_control(p, false)
  if c and not c:isnil() and (c:name() == parameter or c:name():sub(-#parameter - 1) == ":" .. parameter) then
    control = c
  end
end
assert(control, "no parameter " .. parameter)
local list = control:alist()
local function step(value)
  list:clear_list()
  list:set_interpolation(Evoral.InterpolationStyle.Discrete)
  list:add(Temporal.timepos_t(0), from, false, false)
  list:add(Temporal.timepos_t(stepAt), value, false, false)
end
step(to)
for event in list:events():iter() do print("point " .. event.when:samples() .. " " .. event.value) end
control:set_automation_state(ARDOUR.AutoState.Play)
Session:save_state("", false, false, false, false, false)
step(from)
Session:save_state("flat", false, false, false, false, false)
close_session()
