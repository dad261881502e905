'use strict';

module.exports = function (app) {
  return new Handler(app);
};

function Handler(app) {
  this.app = app;
  this.channel = app.get('channelService').getChannel('all', true);
}

// Binds the session to the user name; an older session of the same name is kicked.
Handler.prototype.enter = function (msg, session, next) {
  const username = msg && msg.username;
  if (typeof username !== 'string' || username.length === 0 || username.length > 64) {
    next(null, { code: 500, msg: 'bad username' });
    return;
  }
  const sessionService = this.app.get('sessionService');
  const channel = this.channel;
  const serverId = this.app.get('serverId');
  const bind = () => {
    session.bind(username, (err) => {
      if (err) {
        next(null, { code: 500, msg: 'bind failed' });
        return;
      }
      session.on('closed', () => {
        channel.leave(username, serverId);
        channel.pushMessage('onLeave', { user: username });
      });
      channel.add(username, serverId);
      next(null, { code: 200, msg: 'ok', result: { username: username } });
    });
  };
  if (sessionService.getByUid(username)) sessionService.kick(username, 'logged in elsewhere', bind);
  else bind();
};
